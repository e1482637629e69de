#include "features/admin/purchases/purchase_invoice_create_screen.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/fixed_assets/fixed_assets_api.h"
#include "features/admin/purchases/purchase_header_dialog.h"
#include "features/admin/purchases/purchase_line_editor_dialog.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_details_sheet.h"
#include "shared/widgets/document_editor/tillora_document_details_list.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"
#include "shared/widgets/document_editor/tillora_document_notes_panel.h"
#include "shared/widgets/document_editor/tillora_document_party_summary_panel.h"
#include "shared/widgets/product_picker.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using namespace purchase_amounts;

namespace {

constexpr int kWideFooter = 1440;
constexpr int kInfoRow = 1000;
constexpr int kTableAdd = 720;

QString documentTypeOf(const QString &text)
{
    return text.trimmed().toUpper() == QStringLiteral("ORDER") ? QStringLiteral("ORDER")
                                                               : QStringLiteral("INVOICE");
}

TilloraLabel *caption(const QString &text, QWidget *parent)
{
    return new TilloraLabel(
        text, AppTextStyles::caption(), [] { return OperationsThemeColors::operationsMuted(); },
        parent);
}

TilloraLabel *strong(const QString &text, QWidget *parent)
{
    return new TilloraLabel(
        text, AppTextStyles::body().withWeight(600),
        [] { return OperationsThemeColors::operationsText(); }, parent);
}

// A muted caption over one line of a semi-bold value, at most `maxWidth` wide.
QWidget *captioned(const QString &label, const QString &value, int maxWidth, QWidget *parent,
                   std::optional<QColor> color = std::nullopt)
{
    auto *box = new QWidget(parent);
    box->setMaximumWidth(maxWidth);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(caption(label, box));
    auto *v = strong(value, box);
    if (color) v->setColorRole(TilloraLabel::fixed(*color));
    v->setMaximumWidth(maxWidth);
    column->addWidget(v);
    return box;
}

} // namespace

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
    QTimer::singleShot(0, this, [this] { loadLookups(); });
}

PurchaseInvoiceCreateScreen::~PurchaseInvoiceCreateScreen() = default;

TilloraKeyboardWedge::Settings PurchaseInvoiceCreateScreen::barcodeWedgeSettings()
{
    // A burst of characters each within 450 ms of the one before, ended by Enter or Tab within
    // 450 ms of the last; a quiet spell only drops the buffer. Only a code of letters, digits,
    // ".", "_" and "-" is looked up, and only its end key is taken from the focused control.
    TilloraKeyboardWedge::Settings scan;
    scan.keyGapMs = 450;
    scan.minLength = 4;
    scan.minUnit = 32;
    scan.maxUnit = 0xFFFF;
    scan.consumeKeys = false;
    scan.ignoreTextInputs = true;
    scan.endsOnQuietSpell = false;
    scan.strictCharacters = true;
    scan.clearKeys = {Qt::Key_Escape};
    scan.codePattern = QStringLiteral("^[A-Za-z0-9._-]+$");
    return scan;
}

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
                           [] { return OperationsThemeColors::operationsText(); }, page),
                       1);
    auto *create = new TilloraButton(
        QStringLiteral("Create"), [this] { openCreateDialog(); }, TilloraButtonVariant::primary,
        QStringLiteral("add"), page);
    create->setObjectName(QStringLiteral("purchaseEditorToolbarCreate"));
    toolbar->addWidget(create);
    column->addLayout(toolbar);

    auto *prompt = new QFrame(page);
    prompt->setObjectName(QStringLiteral("purchaseEditorCreatePrompt"));
    prompt->setStyleSheet(
        QStringLiteral("QFrame#purchaseEditorCreatePrompt { border: 1px solid %1; "
                       "border-radius: 8px; }")
            .arg(OperationsThemeColors::operationsBorder().name(QColor::HexArgb)));
    auto *promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(24, 24, 24, 24);
    promptColumn->setSpacing(12);
    promptColumn->addWidget(new TilloraIcon(QStringLiteral("receipt_long"), 34, false, prompt), 0,
                            Qt::AlignHCenter);
    auto *text = new TilloraLabel(
        QStringLiteral("Create ") + documentSingular().toLower() + QStringLiteral(" header first."),
        AppTextStyles::body().withWeight(600),
        [] { return OperationsThemeColors::operationsText(); }, prompt);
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

QList<const PurchaseDraftLine *> PurchaseInvoiceCreateScreen::allLines() const
{
    QList<const PurchaseDraftLine *> out;
    for (const auto &l : m_savedLines)
        out << l.get();
    for (const auto &l : m_pendingLines)
        out << l.get();
    return out;
}

bool PurchaseInvoiceCreateScreen::isBusy() const
{
    return m_posting || m_addingItems || m_removingLine || m_exporting || m_returningToDraft ||
           m_converting;
}

TilloraDocumentStatus PurchaseInvoiceCreateScreen::documentStatus() const
{
    return purchase_editor::documentStatus(m_status);
}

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
        const TilloraBusinessCurrencySettings &settings = bundle.settings;
        m_currencies.baseCurrency = settings.baseCurrency.trimmed().toUpper();
        if (m_currencies.baseCurrency.isEmpty())
            m_currencies.baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
        m_currencies.enabledCurrencies.clear();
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
    m_invoiceCurrency = m_currencies.normalize(m_currencyField);
    m_note->setPlainText(lenient::toString(record.value(QStringLiteral("note"))));
}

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
        line->savedBody = lineBodyJson(*line);
        lines << line;
    }
    m_savedLines = lines;
    refresh();
}

QCoro::Task<std::optional<Decimal>> PurchaseInvoiceCreateScreen::lookupFxRate(QString base,
                                                                              QString quote)
{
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
    if (m_currencies.normalize(m_invoiceCurrency) == c) m_invoiceFxRateText = rate->fixed(6);
    for (const auto &line : m_savedLines + m_pendingLines) {
        if (m_currencies.normalize(line->currency) != c) continue;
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
    if (form.warehouseId != m_warehouseId) m_pendingLines.clear();
    m_supplierId = form.supplierId;
    m_warehouseId = form.warehouseId;
    m_supplierInvoiceNo = form.supplierInvoiceNo;
    m_invoiceDate = form.invoiceDate;
    m_dueDate = form.dueDate;
    if (m_dueDate && *m_dueDate < m_invoiceDate) m_dueDate = m_invoiceDate;
    m_poNumber = form.poNumber;
    if (m_note->toPlainText() != form.note) m_note->setPlainText(form.note);
    const QString currency = m_currencies.normalize(form.currency);
    if (currency != m_currencyField) {
        m_currencyField = currency;
        m_invoiceCurrency = currency;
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
    const bool listed = std::any_of(rows.begin(), rows.end(),
                                    [id](const PurchaseIdLabel &r) { return r.id == id; });
    if (!listed) rows.prepend(PurchaseIdLabel{id, name});
    m_suppliers = rows;
    m_supplierId = id;
    refresh();
}

QCoro::Task<bool> PurchaseInvoiceCreateScreen::saveHeader()
{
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
        if (!m_purchaseId)
            throw UserFacingError(
                QStringLiteral("The server did not say which document it saved."));
        co_await reloadItems();
        if (!self) co_return false;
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

void PurchaseInvoiceCreateScreen::maybeOpenCreatePrompt()
{
    if (m_purchaseId || m_args.readOnly || m_createPromptOpened) return;
    m_createPromptOpened = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_purchaseId) openCreateDialog();
    });
}

// ---- The view
// ------------------------------------------------------------------------------------

int PurchaseInvoiceCreateScreen::screenWidth() const
{
    const QWidget *w = window();
    return w ? w->width() : width();
}

void PurchaseInvoiceCreateScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = screenWidth();
    const int band = w >= kWideFooter ? 3 : w >= kInfoRow ? 2 : w >= kTableAdd ? 1 : 0;
    if (band != m_lastWidthBand) {
        m_lastWidthBand = band;
        refreshEditor();
    }
}

QString PurchaseInvoiceCreateScreen::lineSubtitle(const PurchaseDraftLine &line) const
{
    QStringList parts;
    if (line.isFixedAsset()) {
        parts << QStringLiteral("Fixed asset");
        if (!line.assetCategoryName.trimmed().isEmpty()) parts << line.assetCategoryName.trimmed();
        if (line.assetUsefulLifeMonths.value_or(0) > 0)
            parts << QString::number(*line.assetUsefulLifeMonths) + QStringLiteral(" months");
        if (!line.assetAvailableForUseDate.trimmed().isEmpty())
            parts << QStringLiteral("Available ") + line.assetAvailableForUseDate.trimmed();
    } else {
        if (!line.unitDisplay().trimmed().isEmpty())
            parts << QStringLiteral("UOM ") + line.unitDisplay().trimmed();
        if (!line.batchText.trimmed().isEmpty())
            parts << QStringLiteral("Batch ") + line.batchText.trimmed();
        if (!line.expiryText.trimmed().isEmpty())
            parts << QStringLiteral("Expiry ") + line.expiryText.trimmed();
    }
    if (line.isPending()) parts << QStringLiteral("Pending");
    return parts.join(QStringLiteral("  |  "));
}

QList<TilloraDocumentLine> PurchaseInvoiceCreateScreen::documentLines() const
{
    static const NumberFormat qtyFormat(u"#,##0.####");
    QList<TilloraDocumentLine> out;
    int index = 0;
    for (const PurchaseDraftLine *line : allLines()) {
        TilloraDocumentLine d;
        d.source = index++;
        d.name = line->name;
        d.subtitle = lineSubtitle(*line);
        d.currency = line->currency;
        d.quantityText = qtyFormat.format(line->qty().toDouble());
        d.unitText = line->isFixedAsset() ? QStringLiteral("asset") : line->unitDisplay();
        d.unitPriceText = m_currencies.moneyText(line->unitCost(), line->currency);
        d.totalText = m_currencies.moneyText(line->lineAmount(), line->currency);
        out << d;
    }
    return out;
}

QList<QPair<QString, QString>> PurchaseInvoiceCreateScreen::totalRows() const
{
    QList<QPair<QString, QString>> rows;
    const QList<const PurchaseDraftLine *> lines = allLines();
    QStringList inUse;
    for (const QString &c : m_currencies.lineCurrencyOptions(lines))
        for (const PurchaseDraftLine *l : lines)
            if (m_currencies.normalize(l->currency) == c && !inUse.contains(c)) inUse << c;
    for (const QString &c : inUse) {
        Decimal sum;
        for (const PurchaseDraftLine *l : lines)
            if (m_currencies.normalize(l->currency) == c) sum += l->lineAmount();
        rows << qMakePair(QStringLiteral("Total ") + c, m_currencies.moneyText(sum, c));
    }
    const Decimal total = invoiceTotalUsd();
    rows << qMakePair(QStringLiteral("Subtotal"),
                      m_currencies.moneyText(total, m_currencies.baseCurrency));
    if (!isOrder()) {
        const Decimal paid = m_purchase ? asDecimal(m_purchase->value("paid_amount")) : Decimal();
        rows << qMakePair(QStringLiteral("Amount Paid"),
                          m_currencies.moneyText(paid, m_currencies.baseCurrency));
        const Decimal balance = total - paid;
        rows << qMakePair(QStringLiteral("Balance"),
                          m_currencies.moneyText(balance.isPositive() ? balance : Decimal(),
                                                 m_currencies.baseCurrency));
    }
    static const NumberFormat rateFormat(u"#,##0.####");
    for (const QString &c : inUse) {
        if (m_currencies.isBase(c)) continue;
        std::optional<Decimal> rate;
        for (const PurchaseDraftLine *l : lines) {
            if (m_currencies.normalize(l->currency) != c) continue;
            const auto r = m_currencies.lineFxRate(*l);
            if (r && r->isPositive()) {
                rate = r;
                break;
            }
        }
        if (!rate) rate = m_currencies.fxRateForCurrency(c);
        if (!rate || !rate->isPositive()) continue;
        rows << qMakePair(QStringLiteral("FX ") + c,
                          QStringLiteral("1 ") + m_currencies.baseCurrency + QStringLiteral(" = ") +
                              c + QLatin1Char(' ') + rateFormat.format(rate->toDouble()));
    }
    return rows;
}

QList<TilloraDocumentSideSection> PurchaseInvoiceCreateScreen::sideSections(bool readOnly) const
{
    QList<TilloraDocumentSideSection> sections;
    auto *self = const_cast<PurchaseInvoiceCreateScreen *>(this);
    TilloraDocumentPartySummaryPanel::Fields party;
    party.documentLabel = isOrder() ? QStringLiteral("Order") : QStringLiteral("Invoice");
    party.documentNumber = documentNumber().isEmpty()
                               ? QStringLiteral("PO") + QString::number(m_purchaseId.value_or(0))
                               : documentNumber();
    const QString supplier = purchase_editor::lookupLabel(m_suppliers, m_supplierId);
    party.name = supplier == QStringLiteral("-") ? QStringLiteral("Supplier") : supplier;
    const QString warehouse = purchase_editor::lookupLabel(m_warehouses, m_warehouseId);
    if (warehouse != QStringLiteral("-"))
        party.infoLines << QStringLiteral("Warehouse ") + warehouse;
    if (isOrder())
        party.infoLines << QStringLiteral("Status ") +
                               purchase_editor::statusLabel(documentStatus());
    else
        party.infoLines << QStringLiteral("Payment ") +
                               lenient::toString(m_purchase ? m_purchase->value("payment_status")
                                                            : QJsonValue(),
                                                 QStringLiteral("UNPAID"))
                                   .toUpper();
    if (!readOnly) party.onEdit = [self] { self->openCreateDialog(); };
    auto *panel = new TilloraDocumentPartySummaryPanel(party);
    panel->setObjectName(QStringLiteral("purchaseSupplierPanel"));
    sections << TilloraDocumentSideSection{QString(), QString(), panel};

    QList<TilloraDocumentDetail> details;
    const QList<QPair<QString, QString>> rows = totalRows();
    for (int i = 0; i < rows.size(); ++i) {
        TilloraDocumentDetail d;
        d.label = rows.at(i).first;
        d.value = rows.at(i).second;
        const QString &label = d.label;
        if (label == QStringLiteral("Subtotal") || label == QStringLiteral("Amount Paid") ||
            label == QStringLiteral("Balance"))
            d.emphasized = true;
        if (label == QStringLiteral("Balance")) {
            d.valueColor = ThemeController::palette().primary;
            d.valueScale = 1.5;
            d.uniformSize = false;
        }
        if (label.startsWith(QStringLiteral("FX "))) {
            d.labelScale = 0.86;
            d.valueScale = 0.86;
        }
        const bool nextIsRate =
            i + 1 < rows.size() && rows.at(i + 1).first.startsWith(QStringLiteral("FX "));
        const bool lastTotal =
            label.startsWith(QStringLiteral("Total ")) &&
            (i + 1 >= rows.size() || !rows.at(i + 1).first.startsWith(QStringLiteral("Total ")));
        d.dividerAfter = lastTotal || label == QStringLiteral("Amount Paid") ||
                         ((label == QStringLiteral("Balance") ||
                           (isOrder() && label == QStringLiteral("Subtotal"))) &&
                          nextIsRate);
        details << d;
    }
    auto *list = new TilloraDocumentDetailsList(details);
    list->setObjectName(QStringLiteral("purchaseTotals"));
    sections << TilloraDocumentSideSection{QString(), QString(), list};

    auto *notes =
        new TilloraDocumentNotesPanel(m_note, !readOnly,
                                      QStringLiteral("Add notes for this ") +
                                          documentSingular().toLower() + QStringLiteral("..."));
    notes->setObjectName(QStringLiteral("purchaseNotes"));
    sections << TilloraDocumentSideSection{
        (isOrder() ? QStringLiteral("Order") : QStringLiteral("Invoice")) +
            QStringLiteral(" Notes"),
        QStringLiteral("sticky_note_2"), notes};
    if (m_purchaseId && !isOrder()) {
        auto *download = new QWidget;
        auto *row = new QHBoxLayout(download);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(downloadMenu(false, QStringLiteral("Download Invoice"), download));
        row->addStretch();
        sections << TilloraDocumentSideSection{QString(), QString(), download};
    }
    return sections;
}

QWidget *PurchaseInvoiceCreateScreen::downloadMenu(bool compact, const QString &label,
                                                   QWidget *parent) const
{
    auto *self = const_cast<PurchaseInvoiceCreateScreen *>(this);
    QPointer<PurchaseInvoiceCreateScreen> guard(self);
    auto *button =
        new TilloraButton(m_exporting ? QStringLiteral("Downloading...") : label, {},
                          TilloraButtonVariant::outline, QStringLiteral("download"), parent);
    button->setObjectName(QStringLiteral("purchaseDownloadMenu"));
    button->setButtonHeight(40);
    button->setToolTip(QStringLiteral("Download invoice"));
    QFont f = button->font();
    f.setPixelSize(compact ? 12 : 13);
    button->setFont(f);
    button->setEnabled(m_purchaseId.has_value() && !m_exporting);
    button->setOnPressed([guard, button] {
        if (!guard) return;
        QMenu menu(button);
        QAction *pdf = menu.addAction(QStringLiteral("PDF"));
        QAction *png = menu.addAction(QStringLiteral("PNG"));
        QAction *picked = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        if (!guard || !picked) return;
        guard->exportDocument(picked == png);
        Q_UNUSED(pdf);
    });
    return button;
}

QWidget *PurchaseInvoiceCreateScreen::itemsHeaderInfo() const
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("purchaseInfoRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    line->addStretch();
    line->addWidget(captioned(QStringLiteral("Supplier"),
                              purchase_editor::lookupLabel(m_suppliers, m_supplierId), 260, row));
    line->addWidget(captioned(QStringLiteral("Warehouse"),
                              purchase_editor::lookupLabel(m_warehouses, m_warehouseId), 220, row));
    const QString number = documentNumber();
    line->addWidget(captioned(isOrder() ? QStringLiteral("Order") : QStringLiteral("Invoice"),
                              number.isEmpty() ? QStringLiteral("-") : number, 150, row));
    line->addWidget(captioned(QStringLiteral("Status"),
                              purchase_editor::statusLabel(documentStatus()), 120, row,
                              ThemeController::palette().primary));
    line->addStretch();
    return row;
}

QWidget *PurchaseInvoiceCreateScreen::itemsFooter(bool narrow, bool readOnly) const
{
    if (readOnly) return nullptr;
    // Below the width where the editor shows its own add button, the footer carries "Add"
    // (and, for a saved invoice, the download menu) above the payment link, so a phone-wide
    // window still offers every action. An order has no payment link but still its "Add".
    const bool addRow = narrow && screenWidth() < kTableAdd;
    const bool payLink = !isOrder() && m_args.canPay;
    if (!addRow && !payLink) return nullptr;
    auto *self = const_cast<PurchaseInvoiceCreateScreen *>(this);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("purchaseItemsFooter"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (addRow) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *add = new TilloraButton(
            QStringLiteral("Add"), [self] { self->pickProduct(); }, TilloraButtonVariant::primary,
            QStringLiteral("add"), box);
        add->setObjectName(QStringLiteral("purchaseFooterAddItem"));
        add->setEnabled(!m_addingItems && canEditDraftInvoice() && m_purchaseId.has_value());
        row->addWidget(add, 7);
        if (!isOrder() && m_purchaseId)
            row->addWidget(downloadMenu(true, QStringLiteral("Download"), box), 3);
        column->addLayout(row);
    }
    if (payLink) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch();
        auto *pay = new TilloraButton(
            m_posting ? QStringLiteral("Adding payment...") : QStringLiteral("Add payment"),
            [self] { self->openPaidDialog(); }, TilloraButtonVariant::ghost,
            QStringLiteral("payments"), box);
        pay->setObjectName(QStringLiteral("purchaseAddPayment"));
        pay->setEnabled(canAddPaymentFromFooter());
        line->addWidget(pay);
        column->addLayout(line);
    }
    return box;
}

QList<TilloraDocumentAction> PurchaseInvoiceCreateScreen::footerActions(bool narrow,
                                                                        bool readOnly) const
{
    auto *self = const_cast<PurchaseInvoiceCreateScreen *>(this);
    const bool editable = documentStatus() == TilloraDocumentStatus::draft ||
                          documentStatus() == TilloraDocumentStatus::pending;
    const bool approvable =
        !isOrder() && !readOnly && m_purchaseId && !allLines().isEmpty() && editable;
    const bool convertible =
        isOrder() && !m_args.readOnly && m_purchaseId && !allLines().isEmpty() && editable;
    const bool busy = isBusy();
    TilloraDocumentAction receive;
    receive.label =
        hasInventoryLines() ? QStringLiteral("Receive Items") : QStringLiteral("Mark Received");
    receive.icon = hasInventoryLines() ? QStringLiteral("inventory_2") : QStringLiteral("verified");
    receive.variant = TilloraButtonVariant::outline;
    receive.objectName = QStringLiteral("purchaseReceiveAction");
    receive.loading = m_posting;
    if (!busy) receive.onPressed = [self] { self->openReceiveItemsDialog(); };
    QList<TilloraDocumentAction> actions;
    if (narrow) {
        if (isOrder()) {
            TilloraDocumentAction convert;
            convert.label = QStringLiteral("Convert to Invoice");
            convert.icon = QStringLiteral("receipt_long");
            convert.loading = m_converting;
            convert.compact = true;
            convert.objectName = QStringLiteral("purchaseConvertAction");
            if (convertible && !busy) convert.onPressed = [self] { self->convertOrderToInvoice(); };
            actions << convert;
            return actions;
        }
        TilloraDocumentAction details;
        details.label = QStringLiteral("Details");
        details.icon = QStringLiteral("receipt_long");
        details.variant = TilloraButtonVariant::outline;
        details.compact = true;
        details.objectName = QStringLiteral("purchaseDetailsAction");
        details.onPressed = [self] { self->openDetailsSheet(); };
        actions << details;
        if (canReturnToDraft() && !m_args.readOnly) {
            TilloraDocumentAction back;
            back.label = QStringLiteral("Return to Draft");
            back.icon = QStringLiteral("undo");
            back.variant = TilloraButtonVariant::outline;
            back.compact = true;
            back.objectName = QStringLiteral("purchaseReturnToDraftAction");
            if (!busy) back.onPressed = [self] { self->openInvoiceSettingsDialog(); };
            actions << back;
        }
        if (canReceiveItemsOnly()) {
            receive.compact = true;
            actions << receive;
        } else {
            TilloraDocumentAction approve;
            approve.label = QStringLiteral("Approve");
            approve.icon = QStringLiteral("verified");
            approve.loading = m_posting;
            approve.compact = true;
            approve.objectName = QStringLiteral("purchaseApproveAction");
            if (approvable && !busy) approve.onPressed = [self] { self->openApproveDialog(); };
            actions << approve;
        }
        return actions;
    }
    TilloraDocumentAction back;
    back.label = QStringLiteral("Back");
    back.icon = QStringLiteral("arrow_back");
    back.variant = TilloraButtonVariant::outline;
    back.objectName = QStringLiteral("purchaseBackAction");
    if (!isBusy()) back.onPressed = [self] { self->leaveEditor(); };
    actions << back;
    if (!isOrder() && !m_args.readOnly && canReturnToDraft()) {
        TilloraDocumentAction toDraft;
        toDraft.label = QStringLiteral("Return to Draft");
        toDraft.icon = QStringLiteral("undo");
        toDraft.iconOnly = true;
        toDraft.leading = true;
        toDraft.tooltip = QStringLiteral("Return to Draft");
        toDraft.objectName = QStringLiteral("purchaseReturnToDraftAction");
        if (!busy) toDraft.onPressed = [self] { self->openInvoiceSettingsDialog(); };
        actions << toDraft;
    }
    if (isOrder()) {
        TilloraDocumentAction convert;
        convert.label = QStringLiteral("Convert to Invoice");
        convert.icon = QStringLiteral("receipt_long");
        convert.loading = m_converting;
        convert.objectName = QStringLiteral("purchaseConvertAction");
        if (convertible && !busy) convert.onPressed = [self] { self->convertOrderToInvoice(); };
        actions << convert;
    } else if (canReceiveItemsOnly()) {
        actions << receive;
    } else {
        TilloraDocumentAction approve;
        approve.label = QStringLiteral("Approve Invoice");
        approve.icon = QStringLiteral("verified");
        approve.loading = m_posting;
        approve.objectName = QStringLiteral("purchaseApproveAction");
        if (approvable && !busy) approve.onPressed = [self] { self->openApproveDialog(); };
        actions << approve;
    }
    return actions;
}

// ---- Lines (adding, editing, saving)
// -------------------------------------------------------------

bool PurchaseInvoiceCreateScreen::isWholeQuantity(const Decimal &q)
{
    const Decimal diff = (q - q.rounded(0)).abs();
    return diff < *Decimal::parse(u"0.000001");
}

bool PurchaseInvoiceCreateScreen::lineInvalid(const PurchaseDraftLine &line) const
{
    if (!line.qty().isPositive() || !line.unitCost().isPositive()) return true;
    if (!m_currencies.isBase(line.currency)) {
        const auto rate = m_currencies.lineFxRate(line);
        if (!rate || !rate->isPositive()) return true;
    }
    if (!line.isFixedAsset()) return false;
    return !isWholeQuantity(line.qty()) || line.assetCategoryId.value_or(0) < 1 ||
           line.name.trimmed().isEmpty();
}

void PurchaseInvoiceCreateScreen::refreshLines()
{
    refreshEditor();
}

std::shared_ptr<PurchaseDraftLine> PurchaseInvoiceCreateScreen::lineAt(int index) const
{
    if (index < 0) return nullptr;
    if (index < m_savedLines.size()) return m_savedLines.at(index);
    index -= int(m_savedLines.size());
    return index < m_pendingLines.size() ? m_pendingLines.at(index) : nullptr;
}

void PurchaseInvoiceCreateScreen::changeDraftUnit(PurchaseDraftLine &line, const QString &code)
{
    const auto rate = m_currencies.lineFxRate(line);
    line.applyUnitCode(code, rate && rate->isPositive() ? rate : std::nullopt);
    refreshEditor();
}

QCoro::Task<>
PurchaseInvoiceCreateScreen::changeDraftCurrency(std::shared_ptr<PurchaseDraftLine> line,
                                                 QString currency)
{
    QPointer self(this);
    const QString from = m_currencies.normalize(line->currency);
    const QString to = m_currencies.normalize(currency);
    const Decimal u = line->unitCost();
    const auto oldRate = m_currencies.lineFxRate(*line);
    if (!m_currencies.isBase(to) && !m_currencies.fxRateForCurrency(to)) {
        co_await ensureFxRateForCurrency(to);
        if (!self) co_return;
    }
    bool converted = false;
    if (from != to && u.isPositive() && oldRate && oldRate->isPositive()) {
        const Decimal base = m_currencies.isBase(from) ? u : u / *oldRate;
        const auto toRate = m_currencies.fxRateForCurrency(to);
        if (toRate) {
            const Decimal n = m_currencies.isBase(to) ? base : base * *toRate;
            if (n.isValid() && n.isPositive()) {
                line->setUnitCost(n, to);
                converted = true;
            }
        }
    }
    if (!converted) line->formatForCurrency(to);
    line->currency = to;
    // A rate belongs to its currency: a line moved to a currency without a known rate asks for
    // one instead of keeping the old currency's.
    if (m_currencies.isBase(to)) {
        line->fxRateText.clear();
    } else if (const auto rate = m_currencies.fxRateForCurrency(to)) {
        line->fxRateText = rate->fixed(6);
    } else {
        line->fxRateText.clear();
    }
    refreshEditor();
}

QCoro::Task<bool>
PurchaseInvoiceCreateScreen::openLineEditor(std::shared_ptr<PurchaseDraftLine> line, bool addMode)
{
    QPointer self(this);
    auto *dialog = new PurchaseLineEditorDialog(this, line, addMode);
    auto reading = [](PurchaseLineEditorDialog *d) { return d->applied(); };
    QCoro::Task<std::optional<bool>> showing = awaitDialogResult(dialog, reading);
    const std::optional<bool> applied = co_await std::move(showing);
    if (self) refreshEditor();
    co_return applied.value_or(false);
}

QCoro::Task<> PurchaseInvoiceCreateScreen::editDocumentLine(int index)
{
    const auto line = lineAt(index);
    if (!line || !canEditDraftInvoice()) co_return;
    QPointer self(this);
    QCoro::Task<bool> editing = openLineEditor(line, false);
    const bool applied = co_await std::move(editing);
    if (self && applied) co_await saveLines();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::changeDocumentLineCurrency(int index, QString currency)
{
    const auto line = lineAt(index);
    if (!line || !canEditDraftInvoice()) co_return;
    QPointer self(this);
    co_await changeDraftCurrency(line, currency);
    if (self && line->itemId) co_await saveLines();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::removeDocumentLine(int index)
{
    const auto line = lineAt(index);
    if (!line || !canEditDraftInvoice()) co_return;
    if (!line->itemId) {
        m_pendingLines.removeAll(line);
        refreshEditor();
        co_return;
    }
    // One delete at a time: a second press while the first runs sends nothing.
    if (isBusy()) co_return;
    QPointer self(this);
    m_removingLine = true;
    refreshEditor();
    try {
        QCoro::Task<> deleting = PurchasesApi::deleteItem(*line->itemId);
        co_await std::move(deleting);
        if (!self) co_return;
        co_await reloadItems();
        if (!self) co_return;
        m_removingLine = false;
        refreshEditor();
        if (m_args.onChanged) co_await m_args.onChanged();
        if (!self) co_return;
        showTilloraSuccess(this, QStringLiteral("Item removed."));
    } catch (...) {
        if (!self) co_return;
        m_removingLine = false;
        refreshEditor();
        showTilloraError(this, QStringLiteral("Delete failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Network error")));
    }
}

QCoro::Task<> PurchaseInvoiceCreateScreen::pickProduct()
{
    if (!canEditDraftInvoice() || m_addingItems) co_return;
    if (!m_warehouseId) {
        showTilloraWarning(this, QStringLiteral("Select warehouse first."));
        co_return;
    }
    QPointer self(this);
    if (!m_currencies.isBase(m_invoiceCurrency) && !moneyValue(m_invoiceFxRateText).isPositive()) {
        co_await ensureFxRateForCurrency(m_invoiceCurrency);
        if (!self) co_return;
    }
    PickItemsOptions o;
    o.warehouseId = m_warehouseId;
    o.productsOnly = true;
    o.includeAllProducts = true;
    o.allowCreateProduct = true;
    o.currency = m_invoiceCurrency;
    o.backendPriceBase = m_currencies.baseCurrency;
    if (!m_currencies.isBase(m_invoiceCurrency))
        if (const auto rate = m_currencies.fxRateForCurrency(m_invoiceCurrency))
            o.fxRate = rate->toDouble();
    o.extraTabLabel = QStringLiteral("Asset");
    o.extraTabBuilder = [](ProductPickerHost *host) { return buildPurchaseAssetPickerTab(host); };
    QCoro::Task<std::optional<QJsonObject>> picking = showPickProductDialog(this, o);
    const std::optional<QJsonObject> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    if (lenient::toString(picked->value(QStringLiteral("line_type"))) ==
        QStringLiteral("FIXED_ASSET_REQUEST")) {
        co_await openFixedAssetLineDialog();
        co_return;
    }
    co_await addPickedProduct(*picked);
}

QCoro::Task<> PurchaseInvoiceCreateScreen::openFixedAssetLineDialog()
{
    if (!canEditDraftInvoice()) co_return;
    if (!m_purchaseId) {
        showTilloraWarning(this, QStringLiteral("Save ") + documentSingular().toLower() +
                                     QStringLiteral(" first."));
        co_return;
    }
    QPointer self(this);
    if (m_assetCategories.isEmpty()) {
        try {
            const FixedAssetsApi assetsApi;
            QCoro::Task<QList<QJsonObject>> loading = assetsApi.categories(true);
            const QList<QJsonObject> rows = co_await std::move(loading);
            if (!self) co_return;
            m_assetCategories = rows;
        } catch (...) {
            if (self)
                showTilloraError(this, QStringLiteral("Load asset categories failed: ") +
                                           tilloraErrorMessage(std::current_exception(),
                                                               QStringLiteral("Network error")));
            co_return;
        }
    }
    if (m_assetCategories.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Create an active asset category first."));
        co_return;
    }
    auto *dialog = new PurchaseFixedAssetDialog(
        this, m_assetCategories, m_currencies.lineCurrencyOptions(allLines()),
        m_currencies.normalize(m_invoiceCurrency), m_invoiceDate, [self](const QString &code) {
            if (self) self->ensureFxRateForCurrency(code);
        });
    // The dialog stays open while its line is saved and closes only once the server has it.
    dialog->setSubmit([self](PurchaseAssetValues values) -> QCoro::Task<bool> {
        if (!self) co_return false;
        QCoro::Task<bool> adding = self->addFixedAssetLine(std::move(values));
        co_return co_await std::move(adding);
    });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
}

QCoro::Task<bool> PurchaseInvoiceCreateScreen::addFixedAssetLine(PurchaseAssetValues v)
{
    if (!canEditDraftInvoice()) co_return false;
    QPointer self(this);
    const QString name = v.name.trimmed();
    if (name.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Enter an asset name."));
        co_return false;
    }
    const Decimal q = moneyValue(v.quantity);
    if (!q.isPositive() || !isWholeQuantity(q)) {
        showTilloraWarning(this, QStringLiteral("Fixed asset quantity must be a whole number."));
        co_return false;
    }
    const Decimal cost = moneyValue(v.unitCost);
    if (!cost.isPositive()) {
        showTilloraWarning(this, QStringLiteral("Enter a valid asset cost."));
        co_return false;
    }
    const QString currency = m_currencies.normalize(v.currency);
    std::optional<Decimal> rate;
    if (!m_currencies.isBase(currency)) {
        co_await ensureFxRateForCurrency(currency);
        if (!self) co_return false;
        rate = m_currencies.fxRateForCurrency(currency);
        if (!rate) {
            showTilloraWarning(
                this, QStringLiteral("Enter FX rate for ") + currency + QStringLiteral(" to ") +
                          m_currencies.normalize(m_currencyField) + QStringLiteral("."));
            co_return false;
        }
    }
    QJsonObject category = m_assetCategories.isEmpty() ? QJsonObject() : m_assetCategories.first();
    for (const QJsonObject &c : m_assetCategories)
        if (lenient::idOf(c.value(QStringLiteral("id"))).value_or(0) == v.categoryId) category = c;
    auto line = std::make_shared<PurchaseDraftLine>(name, 0, currency, cost, rate, q);
    line->itemKind = QStringLiteral("FIXED_ASSET");
    line->assetCategoryId = lenient::idOf(category.value(QStringLiteral("id")));
    line->assetCategoryName = PurchaseFixedAssetDialog::categoryName(category);
    line->assetDescription = v.description.trimmed();
    bool whole = false;
    const int months = v.usefulLife.trimmed().toInt(&whole);
    line->assetUsefulLifeMonths = whole ? std::optional<int>(months) : std::nullopt;
    line->assetResidualValue = moneyValue(v.residual);
    line->assetDepreciationMethod = v.method.trimmed().toUpper();
    line->assetAvailableForUseDate = v.availableForUse.isValid()
                                         ? v.availableForUse.toString(QStringLiteral("yyyy-MM-dd"))
                                         : QString();
    appendPendingLine(line);
    QCoro::Task<bool> saving = saveLines();
    const bool saved = co_await std::move(saving);
    if (!self) co_return false;
    // A line the server took leaves the pending list; one it did not stays with the dialog,
    // which keeps the values, so it is not left on the document twice.
    const bool taken = !m_pendingLines.contains(line);
    if (!taken) {
        m_pendingLines.removeAll(line);
        refreshEditor();
    }
    co_return saved || taken;
}

QCoro::Task<> PurchaseInvoiceCreateScreen::addPickedProduct(QJsonObject picked)
{
    if (!canEditDraftInvoice()) co_return;
    const qint64 productId = asInt(picked.value(QStringLiteral("product_id")));
    if (productId <= 0) {
        showTilloraError(this, QStringLiteral("Product selection is missing an id."));
        co_return;
    }
    const Decimal b = asDecimal(lenient::firstPresent(
        picked, {"standing_raw", "product_last_purchase_cost", "product_avg_cost",
                 "last_purchase_cost", "avg_cost", "selling_raw"}));
    Decimal c = asDecimal(picked.value(QStringLiteral("fx_rate")));
    if (c.isPositive() && !m_currencies.isBase(m_invoiceCurrency)) {
        m_currencies.rates.insert(m_currencies.normalize(m_invoiceCurrency), c);
        m_invoiceFxRateText = c.fixed(6);
    } else {
        c = m_currencies.fxRateForCurrency(m_invoiceCurrency).value_or(Decimal());
    }
    const QList<QJsonObject> units = purchase_units::purchaseUnitList(
        picked.value(QStringLiteral("units")),
        lenient::toString(picked.value(QStringLiteral("base_unit"))), b);
    std::optional<QJsonObject> unit;
    const QString preferred =
        lenient::toString(picked.value(QStringLiteral("preferred_unit_code"))).trimmed().toLower();
    if (!preferred.isEmpty())
        for (const QJsonObject &u : units)
            if (lenient::toString(u.value(QStringLiteral("unit_code"))).trimmed().toLower() ==
                preferred)
                unit = u;
    if (!unit) unit = purchase_units::defaultPurchaseUnit(units);
    const Decimal p = purchase_units::purchaseUnitCostUsd(unit, b);
    Decimal cost = p;
    if (!m_currencies.isBase(m_invoiceCurrency)) {
        if (const auto rate = m_currencies.fxRateForCurrency(m_invoiceCurrency))
            cost = p * *rate;
        else if (c.isPositive())
            cost = p * c;
    }
    QString name = lenient::toString(picked.value(QStringLiteral("name")));
    if (name.isEmpty()) name = QStringLiteral("Product #") + QString::number(productId);
    const std::optional<Decimal> lineRate =
        m_currencies.isBase(m_invoiceCurrency) || !c.isPositive() ? std::nullopt
                                                                  : std::optional<Decimal>(c);
    auto line =
        std::make_shared<PurchaseDraftLine>(name, productId, m_invoiceCurrency, cost, lineRate);
    if (unit) {
        line->unitCode = lenient::toString(unit->value(QStringLiteral("unit_code")));
        line->unitName = lenient::toString(unit->value(QStringLiteral("unit_name")));
    }
    line->unitFactorToBase = purchase_units::purchaseUnitFactor(unit);
    line->unitOptions = units;
    line->baseCostUsd = b;
    QPointer self(this);
    QCoro::Task<bool> editing = openLineEditor(line, true);
    const bool added = co_await std::move(editing);
    if (!self || !added) co_return;
    appendPendingLine(line);
    co_await saveLines();
}

void PurchaseInvoiceCreateScreen::appendPendingLine(std::shared_ptr<PurchaseDraftLine> line)
{
    m_pendingLines << std::move(line);
    refreshEditor();
}

namespace {

// A line that cannot be saved as it stands: shown as a warning, not as a failed call.
class LineCheckFailure : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

} // namespace

QCoro::Task<bool> PurchaseInvoiceCreateScreen::saveLines()
{
    if (!canEditDraftInvoice() || m_addingItems) co_return false;
    QPointer self(this);
    try {
        QCoro::Task<> saving = persistLines();
        co_await std::move(saving);
        co_return true;
    } catch (const LineCheckFailure &check) {
        if (self) showTilloraWarning(this, check.message());
    } catch (...) {
        if (!self) co_return false;
        showTilloraError(this, QStringLiteral("Add item failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Network error")));
    }
    co_return false;
}

QCoro::Task<> PurchaseInvoiceCreateScreen::saveLinesFirst()
{
    if (m_savedLines.isEmpty() && m_pendingLines.isEmpty()) co_return;
    QCoro::Task<> saving = persistLines();
    co_await std::move(saving);
    if (!m_pendingLines.isEmpty())
        throw UserFacingError(QStringLiteral("Pending items were not saved."));
}

QJsonObject PurchaseInvoiceCreateScreen::lineBodyJson(const PurchaseDraftLine &line) const
{
    const QString documentCurrency = m_currencyField.trimmed().isEmpty()
                                         ? m_currencies.baseCurrency
                                         : m_currencies.normalize(m_currencyField);
    PurchaseLineBody body = line.toBody(m_purchaseId.value_or(0), documentCurrency);
    if (line.currency.trimmed().toUpper() != documentCurrency)
        body.fxRate = m_currencies.lineFxRate(line);
    return body.toJson();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::persistLines()
{
    if (m_addingItems) throw UserFacingError(QStringLiteral("Items are being saved."));
    if (!m_purchaseId)
        throw LineCheckFailure(QStringLiteral("Save ") + documentSingular().toLower() +
                               QStringLiteral(" first."));
    if (m_savedLines.isEmpty() && m_pendingLines.isEmpty())
        throw LineCheckFailure(QStringLiteral("No pending changes."));
    const QString documentCurrency = m_currencyField.trimmed().isEmpty()
                                         ? m_currencies.baseCurrency
                                         : m_currencies.normalize(m_currencyField);
    for (const auto &line : m_savedLines + m_pendingLines) {
        const Decimal q = line->qty();
        if (!q.isPositive() || !line->unitCost().isPositive())
            throw LineCheckFailure(QStringLiteral("Enter valid quantity and cost."));
        if (line->isFixedAsset()) {
            if (!isWholeQuantity(q))
                throw LineCheckFailure(
                    QStringLiteral("Fixed asset quantity must be a whole number."));
            if (line->assetCategoryId.value_or(0) < 1)
                throw LineCheckFailure(
                    QStringLiteral("Select an asset category for every fixed asset line."));
            if (line->name.trimmed().isEmpty())
                throw LineCheckFailure(
                    QStringLiteral("Enter an asset name for every fixed asset line."));
        } else if (line->productId <= 0) {
            throw LineCheckFailure(QStringLiteral("Product selection is missing an id."));
        }
        // The rule the line editor shows: a base line converts at 1, another at its own or
        // the cached rate.
        const auto rate = m_currencies.lineFxRate(*line);
        if (line->currency.trimmed().toUpper() != documentCurrency &&
            (!rate || !rate->isPositive()))
            throw LineCheckFailure(QStringLiteral("Enter FX rate for ") + line->currency +
                                   QStringLiteral(" to ") + documentCurrency + QStringLiteral("."));
    }
    QPointer self(this);
    m_addingItems = true;
    refreshEditor();
    try {
        // Each line that the server took becomes a saved line at once, so a retry after a
        // failure half-way never posts it twice.
        const QList<std::shared_ptr<PurchaseDraftLine>> saved = m_savedLines;
        for (const auto &line : saved) {
            if (!line->itemId || *line->itemId < 1) continue;
            // Only a line the user changed is sent again.
            if (!line->savedBody.isEmpty() && line->savedBody == lineBodyJson(*line)) continue;
            PurchaseLineBody body = line->toBody(*m_purchaseId, documentCurrency);
            if (line->currency.trimmed().toUpper() != documentCurrency)
                body.fxRate = m_currencies.lineFxRate(*line);
            QCoro::Task<QJsonObject> call = PurchasesApi::updateItem(*line->itemId, body);
            const QJsonObject reply = co_await std::move(call);
            if (!self) co_return;
            const int at = int(m_savedLines.indexOf(line));
            auto rebuilt = std::make_shared<PurchaseDraftLine>(PurchaseDraftLine::fromItem(
                resultRow(reply, *line, true), line->name, documentCurrency));
            rebuilt->savedBody = lineBodyJson(*rebuilt);
            if (at >= 0) m_savedLines[at] = rebuilt;
        }
        const QList<std::shared_ptr<PurchaseDraftLine>> pending = m_pendingLines;
        for (const auto &line : pending) {
            PurchaseLineBody body = line->toBody(*m_purchaseId, documentCurrency);
            if (line->currency.trimmed().toUpper() != documentCurrency)
                body.fxRate = m_currencies.lineFxRate(*line);
            QCoro::Task<QJsonObject> call = PurchasesApi::addItem(body);
            const QJsonObject reply = co_await std::move(call);
            if (!self) co_return;
            m_pendingLines.removeAll(line);
            auto added = std::make_shared<PurchaseDraftLine>(PurchaseDraftLine::fromItem(
                resultRow(reply, *line, false), line->name, documentCurrency));
            added->savedBody = lineBodyJson(*added);
            m_savedLines << added;
        }
    } catch (...) {
        if (self) {
            m_addingItems = false;
            refreshEditor();
        }
        throw;
    }
    m_addingItems = false;
    refreshEditor();
}

QJsonObject PurchaseInvoiceCreateScreen::resultRow(const QJsonObject &reply,
                                                   const PurchaseDraftLine &line,
                                                   bool updated) const
{
    QJsonObject row = reply;
    auto fill = [&row](const QString &key, const QJsonValue &value) {
        if (!row.contains(key) || row.value(key).isNull()) row.insert(key, value);
    };
    if (updated && line.itemId) fill(QStringLiteral("id"), *line.itemId);
    fill(QStringLiteral("purchase"), m_purchaseId.value_or(0));
    fill(QStringLiteral("item_kind"), line.itemKind);
    fill(QStringLiteral("product"), line.productId);
    fill(QStringLiteral("product_name"), reply.contains(QStringLiteral("name"))
                                             ? reply.value(QStringLiteral("name"))
                                             : QJsonValue(line.name));
    fill(QStringLiteral("asset_name"), line.name);
    if (line.assetCategoryId) fill(QStringLiteral("asset_category"), *line.assetCategoryId);
    fill(QStringLiteral("asset_category_name"), line.assetCategoryName);
    fill(QStringLiteral("qty_ordered"), PurchasesApi::plainDecimal(line.qty()));
    fill(QStringLiteral("currency"), line.currency);
    fill(QStringLiteral("unit_cost"), line.unitCost().fixed(4));
    fill(QStringLiteral("unit_cost_native"), line.unitCost().fixed(4));
    fill(QStringLiteral("fx_rate_used"), line.fxRateText);
    fill(QStringLiteral("unit_code"), line.unitCode);
    fill(QStringLiteral("unit_name"), line.unitName);
    fill(QStringLiteral("unit_factor_to_base"), line.unitFactorToBase.toText());
    fill(QStringLiteral("batch_no"), line.batchText);
    fill(QStringLiteral("expiry_date"), line.expiryText);
    QJsonArray units;
    for (const QJsonObject &u : line.unitOptions)
        units.append(u);
    fill(QStringLiteral("product_units"), units);
    fill(QStringLiteral("product_base_unit"), line.unitCode);
    return row;
}

namespace {

QString normCode(const QJsonValue &value)
{
    return lenient::toString(value).trimmed().toLower();
}

// The "unit_code" of the first unit whose own barcode is `wanted`; none when `units` is no
// list or no unit matches.
std::optional<QString> matchingUnitCode(const QJsonValue &units, const QString &wanted)
{
    if (!units.isArray()) return std::nullopt;
    for (const QJsonValue &v : units.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject u = v.toObject();
        if (normCode(u.value(QStringLiteral("barcode"))) == wanted)
            return lenient::toString(u.value(QStringLiteral("unit_code")));
    }
    return std::nullopt;
}

QJsonValue present(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

// The first of the sources (object, key) that holds a value; null when none does.
QJsonValue firstOf(std::initializer_list<std::pair<const QJsonObject *, const char *>> sources)
{
    for (const auto &[object, key] : sources) {
        const QJsonValue v = present(*object, key);
        if (!v.isUndefined()) return v;
    }
    return QJsonValue();
}

} // namespace

QJsonObject PurchaseInvoiceCreateScreen::scannedProduct(const QJsonObject &row,
                                                        const std::optional<QJsonObject> &detail,
                                                        const std::optional<QString> &unitCode,
                                                        const QString &baseCurrency,
                                                        const std::optional<Decimal> &fxRate)
{
    const QJsonObject d = detail.value_or(QJsonObject());
    const QJsonObject *r = &row;
    const QJsonObject *dd = &d;
    QJsonObject picked;
    picked.insert(QStringLiteral("line_type"), QStringLiteral("PRODUCT"));
    picked.insert(QStringLiteral("product_id"), row.value(QStringLiteral("id")));
    picked.insert(QStringLiteral("name"), firstOf({{dd, "name"}, {r, "name"}}));
    picked.insert(QStringLiteral("sku"), firstOf({{dd, "sku"}, {r, "sku"}}));
    picked.insert(QStringLiteral("barcode"), firstOf({{dd, "barcode"}, {r, "barcode"}}));
    picked.insert(QStringLiteral("description"), firstOf({{dd, "description"}}));
    picked.insert(QStringLiteral("category_id"), firstOf({{dd, "category"}, {r, "category"}}));
    picked.insert(QStringLiteral("uom"), firstOf({{dd, "uom"}}));
    picked.insert(QStringLiteral("base_unit"), firstOf({{dd, "base_unit"}, {r, "base_unit"}}));
    picked.insert(QStringLiteral("unit_family"),
                  firstOf({{dd, "unit_family"}, {r, "unit_family"}}));
    picked.insert(QStringLiteral("units"), firstOf({{dd, "units"}, {r, "units"}}));
    picked.insert(QStringLiteral("preferred_unit_code"),
                  unitCode ? QJsonValue(*unitCode) : QJsonValue());
    picked.insert(QStringLiteral("selling_raw"),
                  firstOf({{dd, "selling_price"}, {r, "selling_price"}}));
    picked.insert(QStringLiteral("standing_raw"), firstOf({{dd, "last_purchase_cost"},
                                                           {dd, "avg_cost"},
                                                           {r, "last_purchase_cost"},
                                                           {r, "avg_cost"},
                                                           {r, "cost_price"},
                                                           {r, "selling_price"}}));
    picked.insert(QStringLiteral("product_last_purchase_cost"),
                  firstOf({{dd, "last_purchase_cost"}, {r, "last_purchase_cost"}}));
    picked.insert(QStringLiteral("product_avg_cost"), firstOf({{dd, "avg_cost"}, {r, "avg_cost"}}));
    picked.insert(QStringLiteral("balance"), firstOf({{r, "onhand"}}));
    picked.insert(QStringLiteral("backend_price_base"), baseCurrency);
    picked.insert(QStringLiteral("fx_rate"), fxRate ? QJsonValue(fxRate->toText()) : QJsonValue());
    return picked;
}

QCoro::Task<std::optional<QJsonObject>>
PurchaseInvoiceCreateScreen::lookupProductByBarcode(QString code, std::optional<qint64> warehouse)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    QPointer self(this);
    // A failed search is thrown: only an answered search with no match is "not found".
    QCoro::Task<QList<QJsonObject>> searching = PurchasesApi::products(trimmed, warehouse);
    const QList<QJsonObject> rows = co_await std::move(searching);
    if (!self || rows.isEmpty()) co_return std::nullopt;
    const QString wanted = trimmed.toLower();
    std::optional<QJsonObject> found;
    std::optional<QJsonObject> detail;
    std::optional<QString> unitCode;
    for (const QJsonObject &row : rows) {
        if (normCode(row.value(QStringLiteral("barcode"))) == wanted ||
            normCode(row.value(QStringLiteral("sku"))) == wanted) {
            found = row;
            break;
        }
        if (const auto unit = matchingUnitCode(row.value(QStringLiteral("units")), wanted)) {
            found = row;
            unitCode = unit;
            break;
        }
    }
    if (!found) {
        // A unit barcode may be only in the product's own record. A detail that cannot be read
        // leaves the answer unknown: that is a failure, not "not found".
        for (const QJsonObject &row : rows) {
            const qint64 id = asInt(row.value(QStringLiteral("id")));
            if (id < 1) continue;
            QCoro::Task<std::optional<QJsonObject>> reading = PurchasesApi::productDetail(id);
            const std::optional<QJsonObject> d = co_await std::move(reading);
            if (!self) co_return std::nullopt;
            if (!d) continue;
            if (const auto unit = matchingUnitCode(d->value(QStringLiteral("units")), wanted)) {
                found = row;
                detail = d;
                unitCode = unit;
                break;
            }
        }
    }
    if (!found) co_return std::nullopt;
    const qint64 productId = asInt(found->value(QStringLiteral("id")));
    if (!detail && productId >= 1) {
        // The detail adds what a search row lacks; without it the row's own values serve.
        try {
            QCoro::Task<std::optional<QJsonObject>> reading =
                PurchasesApi::productDetail(productId);
            detail = co_await std::move(reading);
        } catch (...) {
            detail.reset();
        }
        if (!self) co_return std::nullopt;
    }
    if (!unitCode) {
        const QJsonValue units = detail && !present(*detail, "units").isUndefined()
                                     ? detail->value(QStringLiteral("units"))
                                     : found->value(QStringLiteral("units"));
        unitCode = matchingUnitCode(units, wanted);
    }
    co_return scannedProduct(*found, detail, unitCode, m_currencies.baseCurrency,
                             m_currencies.fxRateForCurrency(m_invoiceCurrency));
}

bool PurchaseInvoiceCreateScreen::barcodeCaptureAllowed() const
{
    if (!isVisible() || !m_purchaseId || !canEditDraftInvoice() || m_scanning || m_loading ||
        isBusy())
        return false;
    if (TilloraKeyboardWedge::focusedTextInput()) return false;
    QWidget *active = QApplication::activeModalWidget();
    return !active || active == window();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::handleBarcodeScan(QString code)
{
    if (!canEditDraftInvoice() || m_scanning) co_return;
    if (!m_warehouseId) {
        showTilloraWarning(this, QStringLiteral("Select warehouse before scanning."));
        co_return;
    }
    QPointer self(this);
    m_scanning = true;
    try {
        if (!m_currencies.isBase(m_invoiceCurrency) &&
            !moneyValue(m_invoiceFxRateText).isPositive()) {
            co_await ensureFxRateForCurrency(m_invoiceCurrency);
            if (!self) co_return;
        }
        std::optional<QJsonObject> picked;
        for (;;) {
            QString failure;
            try {
                QCoro::Task<std::optional<QJsonObject>> looking =
                    lookupProductByBarcode(code, m_warehouseId);
                picked = co_await std::move(looking);
                if (!self) co_return;
                break;
            } catch (...) {
                failure =
                    tilloraErrorMessage(std::current_exception(), QStringLiteral("Network error"));
            }
            if (!self) co_return;
            // The products could not be searched: say so and offer the search again, never
            // the registration of a product that may exist.
            QCoro::Task<bool> asking =
                showTilloraConfirmDialog(this, QStringLiteral("Barcode lookup failed"),
                                         QStringLiteral("Products could not be searched for ") +
                                             code.trimmed() + QStringLiteral(": ") + failure,
                                         QStringLiteral("Retry"));
            const bool again = co_await std::move(asking);
            if (!self) co_return;
            if (!again) {
                m_scanning = false;
                co_return;
            }
        }
        if (picked) {
            co_await addPickedProduct(*picked);
        } else {
            // The search answered and nothing matched: registering is offered.
            QCoro::Task<bool> asking =
                showTilloraConfirmDialog(this, QStringLiteral("Product not found"),
                                         QStringLiteral("No product matched barcode ") +
                                             code.trimmed() + QStringLiteral("."),
                                         QStringLiteral("Register Product"));
            const bool reg = co_await std::move(asking);
            if (self && reg) {
                QCoro::Task<std::optional<QJsonObject>> registering =
                    showRegisterProduct(this, true, code.trimmed());
                std::optional<QJsonObject> created = co_await std::move(registering);
                if (self && created) {
                    created->insert(QStringLiteral("backend_price_base"),
                                    m_currencies.baseCurrency);
                    if (const auto rate = m_currencies.fxRateForCurrency(m_invoiceCurrency)) {
                        created->insert(QStringLiteral("fx_rate"), rate->toText());
                        created->insert(QStringLiteral("ui_fx_rate"), rate->toText());
                    }
                    co_await addPickedProduct(*created);
                }
            }
        }
    } catch (...) {
        if (self)
            showTilloraError(this, QStringLiteral("Barcode scan failed: ") +
                                       tilloraErrorMessage(std::current_exception(),
                                                           QStringLiteral("Network error")));
    }
    if (self) m_scanning = false;
}

void PurchaseInvoiceCreateScreen::openDetailsSheet()
{
    const QList<TilloraDocumentSideSection> sections = sideSections(!canEditDraftInvoice());
    auto *sheet = new DocumentDetailsSheet(this, sections);
    sheet->setObjectName(QStringLiteral("purchaseDetailsSheet"));
    awaitDialog(sheet);
}

void PurchaseInvoiceCreateScreen::leaveEditor()
{
    if (m_args.onBack) m_args.onBack();
}

void PurchaseInvoiceCreateScreen::refresh()
{
    if (!m_stack) return;
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingPage);
        return;
    }
    if (!m_loadError.isEmpty()) {
        m_failurePanel->setMessage(m_loadError);
        m_stack->setCurrentWidget(m_failurePanel);
        return;
    }
    if (!m_purchaseId) {
        m_stack->setCurrentWidget(m_newPage);
        return;
    }
    m_stack->setCurrentWidget(m_editor);
    refreshEditor();
}

void PurchaseInvoiceCreateScreen::refreshEditor()
{
    if (!m_editor || m_stack->currentWidget() != m_editor) return;
    const int w = screenWidth();
    const bool readOnly = !canEditDraftInvoice();
    TilloraDocumentEditorInputs in;
    in.kind = isOrder() ? TilloraDocumentKind::purchaseOrder : TilloraDocumentKind::purchaseInvoice;
    in.status = documentStatus();
    in.lines = documentLines();
    if (w >= kWideFooter) in.sideSections = sideSections(readOnly);
    in.footerActions = footerActions(w < kWideFooter, readOnly);
    if (w >= kInfoRow) in.itemsHeaderInfo = itemsHeaderInfo();
    in.itemsFooter = itemsFooter(w < kInfoRow, readOnly);
    QPointer self(this);
    in.onEditLine = [self](const TilloraDocumentLine &line) {
        if (self) self->editDocumentLine(line.source.toInt());
    };
    if (!readOnly) {
        in.onRemoveLine = [self](const TilloraDocumentLine &line) {
            if (self) self->removeDocumentLine(line.source.toInt());
        };
        in.onChangeLineCurrency = [self](const TilloraDocumentLine &line, const QString &code) {
            if (self) self->changeDocumentLineCurrency(line.source.toInt(), code);
        };
        if (!m_addingItems)
            in.onAddItem = [self] {
                if (self) self->pickProduct();
            };
    }
    in.showFooterAddItem = !readOnly && w >= kTableAdd;
    in.lineCurrencyOptions = m_currencies.lineCurrencyOptions(allLines());
    in.addItemLabel = QStringLiteral("Add Item");
    in.emptyItemsText = QStringLiteral("No items added yet.");
    in.readOnly = readOnly;
    in.busy = isBusy();
    in.wideFooterAddButton = true;
    in.addItemInHeader = false;
    in.stripedRows = false;
    in.allowCompactLayout = true;
    in.cardMobileLines = true;
    in.maxContentWidth = 2200;
    m_editor->setInputs(std::move(in));
}

} // namespace mirvanto
