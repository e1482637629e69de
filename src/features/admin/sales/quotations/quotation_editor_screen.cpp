/*
 * Runs the editor for one quotation: it loads an existing one or has a header created first, then
 * edits lines, saves, converts to an invoice and exports. The document data lives in m_state, and
 * redraw() turns it into a full set of inputs for m_editor, so a handler changes the state and
 * then asks for a redraw instead of touching the editor's widgets. Server calls and dialogs are
 * coroutines that hold a QPointer to the screen and test it after a wait before they use members
 * again. The flags m_loading, m_busy, m_converting and m_downloading keep these operations from
 * overlapping and decide which actions redraw() offers.
 */
#include "features/admin/sales/quotations/quotation_editor_screen.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/documents/invoice_pdf.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/quotations/quotation_header_dialog.h"
#include "features/admin/sales/quotations/quotation_line_dialog.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/document_editor/tillora_document_details_list.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/document_editor/tillora_document_notes_panel.h"
#include "shared/widgets/document_editor/tillora_document_party_summary_panel.h"
#include "shared/widgets/product_picker.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

TilloraDocumentDetail detailRow(const QString &label, const QString &value, bool emphasized = false,
                                bool dividerAfter = false)
{
    TilloraDocumentDetail d;
    d.label = label;
    d.value = value;
    d.emphasized = emphasized;
    d.dividerAfter = dividerAfter;
    return d;
}

// Function-local holder shared by every editor screen. It returns a reference so that
// setAddCustomerDialog() can assign through it, and it stays empty until that happens, which
// addNewCustomer() checks for.
QuotationEditorScreen::AddCustomerDialog &addCustomerDialog()
{
    static QuotationEditorScreen::AddCustomerDialog dialog;
    return dialog;
}

QString failureText(std::exception_ptr error)
{
    return tilloraErrorMessage(error, QStringLiteral("Something went wrong."));
}

// Cuts at a grapheme boundary instead of after one QChar, so a surrogate pair or a letter with
// combining marks is not split in half. If the finder reports no boundary, left(1) takes over,
// which is an empty string for an empty word.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const int end = finder.toNextBoundary();
    return end > 0 ? word.left(end) : word.left(1);
}

// The first letter of the first word and, with two or more words, of the last; upper-cased.
QString initialsOf(const QString &text, const QString &none)
{
    // SkipEmptyParts drops the empty pieces that leading or trailing spaces would produce, so
    // first() and last() are real words once the empty check has passed. "Main Street Store" gives
    // "MS" and "depot" gives "D".
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return none;
    QString out = firstGrapheme(words.first());
    if (words.size() >= 2) out += firstGrapheme(words.last());
    return out.toUpper();
}

// Blank parts vanish together with their separator: "W1", " " and "Harbor" become "W1  |  Harbor".
// The picker subtitles and the line subtitles rely on this for optional fields.
QString joinNonEmpty(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    }
    return kept.join(QStringLiteral("  |  "));
}

} // namespace

// Replaces the callback for the whole process, not for one screen. addNewCustomer() copies it
// before running it, so a call here does not disturb a dialog that is already open.
void QuotationEditorScreen::setAddCustomerDialog(AddCustomerDialog dialog)
{
    addCustomerDialog() = std::move(dialog);
}

// Goes through the string form so that a number and numeric text are both accepted: 42 and " 42 "
// give 42. A missing, null, empty or non-numeric value gives none. Zero and negative numbers pass,
// as there is no range check here.
std::optional<qint64> QuotationEditorScreen::idFromRouteArgs(const QVariantMap &args)
{
    const QVariant v = args.value(QStringLiteral("quotationId"));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    if (ok) return id;
    return std::nullopt;
}

// Both the loading panel and the editor must exist before the load calls below, because redraw()
// shows one and hides the other. m_openedWithId remembers that an id was asked for even if loading
// it fails, which keeps the new-quotation header dialog from popping up in that case.
QuotationEditorScreen::QuotationEditorScreen(std::optional<qint64> quotationId, QWidget *parent)
    : QWidget(parent)
    , m_openedWithId(quotationId.has_value())
{
    setObjectName(QStringLiteral("quotationEditorScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_loadingPanel = new TilloraLoadingPanel(QStringLiteral("Loading quotation..."), 220, this);
    m_loadingPanel->setObjectName(QStringLiteral("quotationEditorLoading"));
    m_loadingPanel->hide();
    column->addWidget(m_loadingPanel, 1);
    m_editor = new TilloraDocumentEditor(this);
    m_editor->setObjectName(QStringLiteral("quotationEditorDocument"));
    column->addWidget(m_editor, 1);

    // The note text lives in a document owned by the screen, so the notes panel can be replaced in
    // sideSections() without losing it. Each edit is copied into m_state.note without a redraw, so
    // typing does not rebuild the editor.
    m_noteDocument = new QTextDocument(this);
    connect(m_noteDocument, &QTextDocument::contentsChanged, this,
            [this] { m_state.note = m_noteDocument->toPlainText(); });
    // Amounts are formatted inside redraw(), so a change of the currency display needs a new pass
    // to become visible.
    TilloraCurrencyDisplayScope::watch(this, [this] { scheduleRedraw(); });

    if (quotationId) m_state.quotationId = quotationId;
    loadBusinessContext();
    // A QCoro task starts running at once and carries on after its Task object is dropped.
    // m_loading is therefore already set when the redraw() below runs, and the first picture is
    // the loading panel rather than an empty editor.
    if (quotationId) loadQuotation(*quotationId);
    redraw();
}

QuotationEditorScreen::~QuotationEditorScreen() = default;

// ---- Loading -------------------------------------------------------------------------------

QCoro::Task<> QuotationEditorScreen::loadQuotation(qint64 quotationId)
{
    QPointer<QuotationEditorScreen> self(this);
    // Ties the reply to this call. If a second load starts before the first has answered, the
    // first one's ticket is no longer current, so its late reply neither overwrites m_state nor
    // clears the m_loading flag that now belongs to the second.
    const int ticket = m_loads.next();
    m_loading = true;
    redraw();
    std::exception_ptr error;
    try {
        const QJsonObject quotation = co_await SalesServiceApi::getQuotation(quotationId);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_state.applyQuotation(quotation);
        // Marks the header dialog as already dealt with, so scheduleHeaderDialog() returns early
        // for a quotation that came from the server.
        m_headerDialogScheduled = true;
        m_headerDialogOpen = false;
        {
            // Without the blocker, setPlainText() would fire contentsChanged and the constructor's
            // handler would write the text straight back into m_state.note, where it has just come
            // from.
            const QSignalBlocker block(m_noteDocument);
            m_noteDocument->setPlainText(m_state.note);
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Checked again because a failed request jumps past the check inside the try block. The screen
    // may be gone or a newer load may have taken over, and then neither the message nor the flag
    // is this call's business.
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    if (error)
        showTilloraError(this, QStringLiteral("Quotation load failed: ") + failureText(error));
    m_loading = false;
    redraw();
}

// The business id and the currency settings are fetched separately, and a failure of either leaves
// its optional empty without stopping the other. applyBusinessContext() gets whatever arrived; a
// missing business id is asked for again in addNewCustomer().
QCoro::Task<> QuotationEditorScreen::loadBusinessContext()
{
    QPointer<QuotationEditorScreen> self(this);
    std::optional<qint64> business;
    std::optional<TilloraBusinessCurrencySettings> settings;
    try {
        business = co_await SalesServiceApi::currentBusinessId();
    } catch (...) {
    }
    if (!self) co_return;
    try {
        settings = co_await TilloraCurrencies::businessSettings();
    } catch (...) {
    }
    if (!self) co_return;
    const std::optional<QString> first = m_state.applyBusinessContext(business, settings);
    scheduleRedraw();
    // The state names a currency whose rate should be fetched next, or none. With notify on, the
    // screen redraws a second time when that rate arrives, so the first redraw does not wait for
    // it.
    if (first) co_await loadFxRateForCurrency(*first, true);
}

// Answers from the cheapest source first: an empty code or the base currency is 1, then a positive
// rate already in m_state, and a request to the server comes last. With base "USD", " usd " is
// trimmed and upper-cased and gives 1 without a request. The code is taken by value because the
// coroutine may outlive the caller's string.
QCoro::Task<std::optional<Decimal>> QuotationEditorScreen::loadFxRateForCurrency(QString code,
                                                                                 bool notify)
{
    QPointer<QuotationEditorScreen> self(this);
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c == m_state.baseCurrency.trimmed().toUpper()) co_return Decimal::fromInt(1);
    if (const auto known = m_state.fxRateForCurrency(c); known && known->isPositive())
        co_return known;
    const QString base = m_state.baseCurrency;
    // A default Decimal stands for "no rate". An error, an empty reply and a rate that is not
    // positive all end at the isPositive() test and return none, so such a rate is not remembered
    // in m_state.
    Decimal rate;
    try {
        const auto reply = co_await SalesServiceApi::latestFxRate(base, c);
        if (reply) rate = lenient::toDecimalStrippingCommas(reply->value(QStringLiteral("rate")));
    } catch (...) {
        rate = Decimal();
    }
    if (!self) co_return std::nullopt;
    if (!rate.isPositive()) co_return std::nullopt;
    m_state.rememberFxRate(c, rate);
    if (notify) scheduleRedraw();
    co_return rate;
}

// ---- Header --------------------------------------------------------------------------------

void QuotationEditorScreen::scheduleHeaderDialog()
{
    // Both showEvent() and redraw() call this, possibly several times. m_headerDialogScheduled is
    // not cleared afterwards, so the dialog appears by itself once; after a cancel the user
    // reaches it through the "Create Header" button, which calls openHeaderDialog() directly.
    if (m_state.exists() || m_headerDialogScheduled || m_headerDialogOpen) return;
    m_headerDialogScheduled = true;
    QPointer<QuotationEditorScreen> self(this);
    // The zero timer moves the dialog out of the show event or redraw that asked for it and into
    // the next turn of the event loop. The state is tested again there because the header may have
    // come into being meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_state.exists()) self->openHeaderDialog();
    });
}

QCoro::Task<> QuotationEditorScreen::openHeaderDialog()
{
    if (m_state.exists() || m_headerDialogOpen) co_return;
    QPointer<QuotationEditorScreen> self(this);
    // Set before the first wait, so a second press or a pending timer finds the flag and does not
    // open another dialog.
    m_headerDialogOpen = true;
    auto *dialog = new QuotationHeaderDialog(this);
    // While the dialog is up, the warehouse and customer pickers use this pointer as their context
    // and refresh the dialog after a choice.
    m_headerDialog = dialog;
    co_await awaitDialog(dialog);
    if (!self) co_return;
    m_headerDialogOpen = false;
    redraw();
}

// Returns true once the reply has been taken into m_state, from which point exists() decides what
// the editor offers. A failure shows a message and returns false without applying any reply, so
// the entered values remain for another attempt. It does not set m_busy.
QCoro::Task<bool> QuotationEditorScreen::createQuotationHeader()
{
    QPointer<QuotationEditorScreen> self(this);
    const QJsonObject body = m_state.payload(false);
    try {
        const QJsonObject reply = co_await SalesServiceApi::createQuotation(body);
        if (!self) co_return false;
        m_state.applySaveReply(reply);
        redraw();
        co_return true;
    } catch (...) {
        if (self)
            showTilloraError(this, QStringLiteral("Quotation header failed: ") +
                                       failureText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<> QuotationEditorScreen::pickWarehouse()
{
    QPointer<QuotationEditorScreen> self(this);
    AsyncPickerText title = [](const QJsonObject &row) {
        return QuotationEditorState::str(
            QuotationEditorState::firstPresent(row, {"name", "warehouse_name"}),
            QStringLiteral("Warehouse"));
    };
    AsyncPickerText subtitle = [](const QJsonObject &row) {
        return joinNonEmpty({QuotationEditorState::str(row.value(QStringLiteral("code"))),
                             QuotationEditorState::str(row.value(QStringLiteral("location"))),
                             QuotationEditorState::str(row.value(QStringLiteral("address")))});
    };
    // Builds the initials from the displayed title and not from a raw field, so they match the
    // name beside them even when the name came from the second key. "WH" is used if that title has
    // no words.
    AsyncPickerText avatar = [title](const QJsonObject &row) {
        return initialsOf(title(row), QStringLiteral("WH"));
    };
    // The lambda captures nothing and takes its query by value, so the coroutine depends on its
    // own frame alone while it waits. No query becomes an empty search string.
    AsyncPickerLoader loader = [](std::optional<QString> query) -> QCoro::Task<QList<QJsonObject>> {
        co_return co_await SalesServiceApi::searchWarehouses(query.value_or(QString()));
    };
    // With the header dialog open, the picker has to belong to it and not to the screen behind it.
    QWidget *context = m_headerDialog ? static_cast<QWidget *>(m_headerDialog.data()) : this;
    const auto picked =
        co_await showAsyncSearchPicker(context, QStringLiteral("storefront"), title, loader,
                                       QStringLiteral("Select Warehouse"), subtitle, avatar);
    if (!self || !picked) co_return;
    // The choice goes into m_state first, since the refreshed dialog and the redraw both show what
    // the state holds. A cancelled picker returns above and leaves the earlier warehouse in place.
    m_state.setWarehouse(*picked);
    if (m_headerDialog) m_headerDialog->refresh();
    scheduleRedraw();
}

QCoro::Task<> QuotationEditorScreen::pickCustomer()
{
    QPointer<QuotationEditorScreen> self(this);
    AsyncPickerText title = [](const QJsonObject &row) {
        return QuotationEditorState::str(
            QuotationEditorState::firstPresent(row, {"name", "full_name", "customer_name"}),
            QStringLiteral("Customer"));
    };
    AsyncPickerText subtitle = [](const QJsonObject &row) {
        return joinNonEmpty({QuotationEditorState::str(row.value(QStringLiteral("phone"))),
                             QuotationEditorState::str(row.value(QStringLiteral("email"))),
                             QuotationEditorState::str(QuotationEditorState::firstPresent(
                                 row, {"code", "customer_code", "customerCode"}))});
    };
    AsyncPickerText avatar = [title](const QJsonObject &row) {
        return initialsOf(title(row), QStringLiteral("?"));
    };
    // Shows a balance beside the customer when there is one to show. The keys are tried in the
    // listed order, with plain "balance" last, and a zero, negative or missing amount gives no
    // text. It captures self because formatting the amount needs m_state, and the picker may still
    // call it after the screen has gone.
    AsyncPickerText trailing = [self](const QJsonObject &row) -> QString {
        if (!self) return {};
        const Decimal balance =
            lenient::toDecimalStrippingCommas(QuotationEditorState::firstPresent(
                row, {"balance_usd", "balance_calc_usd", "account_balance_usd", "balance"}));
        if (!balance.isPositive()) return {};
        return self->m_state.money(balance, self->m_state.baseCurrency,
                                   TilloraCurrencyDisplay::of(self).compact);
    };
    AsyncPickerLoader loader = [](std::optional<QString> query) -> QCoro::Task<QList<QJsonObject>> {
        co_return co_await SalesServiceApi::searchCustomers(query.value_or(QString()));
    };
    QWidget *context = m_headerDialog ? static_cast<QWidget *>(m_headerDialog.data()) : this;
    const auto picked = co_await showAsyncSearchPicker(
        context, QStringLiteral("person_search"), title, loader, QStringLiteral("Select Customer"),
        subtitle, avatar, trailing);
    if (!self || !picked) co_return;
    m_state.setCustomer(*picked);
    if (m_headerDialog) m_headerDialog->refresh();
    scheduleRedraw();
}

QCoro::Task<> QuotationEditorScreen::addNewCustomer()
{
    QPointer<QuotationEditorScreen> self(this);
    QWidget *context = m_headerDialog ? static_cast<QWidget *>(m_headerDialog.data()) : this;
    std::optional<qint64> business = m_state.businessId;
    // The id is normally in the state already. It can be missing if loadBusinessContext() has not
    // finished or its request failed, so it is requested here once more before giving up with a
    // warning.
    if (!business) {
        try {
            business = co_await SalesServiceApi::currentBusinessId();
        } catch (...) {
        }
        if (!self) co_return;
    }
    if (!business) {
        showTilloraWarning(
            context,
            QStringLiteral("Business was not found. Please reopen this page and try again."));
        co_return;
    }
    m_state.businessId = business;
    // A copy, so the function object stays alive through the wait below even if another callback
    // is installed meanwhile.
    const AddCustomerDialog dialog = addCustomerDialog();
    if (!dialog) {
        showTilloraInfo(context, QStringLiteral("Add the customer from the customers page."));
        co_return;
    }
    const auto created = co_await dialog(context, *business);
    // No created customer means the dialog was left without one, and the customer selected before
    // stays selected.
    if (!self || !created) co_return;
    m_state.setCustomer(*created);
    if (m_headerDialog) m_headerDialog->refresh();
    scheduleRedraw();
}

// ---- Save and conversion -------------------------------------------------------------------

QCoro::Task<bool> QuotationEditorScreen::saveQuotation(bool showSuccess)
{
    // One save at a time: a second press while one (or a conversion) runs does nothing.
    if (m_busy || m_converting) co_return false;
    // The guard sits here and not in save() because convertToInvoice() has already set
    // m_converting when it saves; the same test inside save() would make every conversion stop at
    // its first step.
    co_return co_await save(showSuccess);
}

// Does the actual saving for the save button, the conversion and the download. Callers must have
// checked m_busy themselves. It returns true only if the server accepted the data and the screen
// still exists.
QCoro::Task<bool> QuotationEditorScreen::save(bool showSuccess)
{
    QPointer<QuotationEditorScreen> self(this);
    // Returns before m_busy is set, so a refused save has nothing to undo.
    if (m_state.lines.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Please add at least one quotation item."));
        co_return false;
    }
    m_busy = true;
    redraw();
    // The body and the id are fixed before the first wait, so the request describes the quotation
    // as it was when the save began.
    const QJsonObject body = m_state.payload(true);
    // Decides between update and create, and is kept so that the id can be restored below if
    // applying the reply leaves the state without one.
    const std::optional<qint64> id = m_state.quotationId;
    bool ok = false;
    try {
        QJsonObject reply;
        if (id)
            reply = co_await SalesServiceApi::updateQuotation(*id, body);
        else
            reply = co_await SalesServiceApi::createQuotation(body);
        if (self) {
            m_state.applySaveReply(reply);
            if (!m_state.quotationId) m_state.quotationId = id;
            if (showSuccess) showTilloraSuccess(this, QStringLiteral("Quotation saved."));
            ok = true;
        }
    } catch (...) {
        if (self)
            showTilloraError(this, QStringLiteral("Quotation save failed: ") +
                                       failureText(std::current_exception()));
    }
    // Reached after success and failure alike, so m_busy is released in both cases and the buttons
    // come back.
    if (!self) co_return false;
    m_busy = false;
    redraw();
    co_return ok;
}

QCoro::Task<> QuotationEditorScreen::convertToInvoice()
{
    // One conversion at a time, and none while a save runs.
    if (m_busy || m_converting) co_return;
    QPointer<QuotationEditorScreen> self(this);
    // The state gives the reason why this quotation cannot be converted, or none. It is asked
    // before any flag is set, so a refusal needs no cleanup.
    if (const auto refusal = m_state.conversionRefusal()) {
        showTilloraWarning(this, *refusal);
        co_return;
    }
    // Set before the question is shown, because m_busy is still false while the user decides.
    // Without it, a second press or a save could start behind the open question. Every exit below
    // on which the screen still exists has to clear it again.
    m_converting = true;
    const bool yes = co_await showTilloraConfirmDialog(
        this, QStringLiteral("Convert to Invoice?"),
        QStringLiteral("This will create a draft invoice from the saved quotation data."),
        QStringLiteral("Create Invoice"));
    if (!self) co_return;
    // m_busy is tested a second time because a download started while the question was open may be
    // saving right now; downloadQuotation() does not look at m_converting.
    if (!yes || m_busy) {
        m_converting = false;
        co_return;
    }
    // The invoice is created from the quotation stored on the server, so the edits on screen must
    // be written first. The success message is suppressed, as the conversion shows its own.
    const bool saved = co_await save(false);
    if (!self) co_return;
    if (!saved) {
        m_converting = false;
        co_return;
    }
    // save() has just released m_busy, so it is taken again to keep the editor locked during the
    // conversion request.
    m_busy = true;
    redraw();
    std::optional<qint64> saleId;
    bool converted = false;
    try {
        const qint64 id = *m_state.quotationId;
        const QJsonObject reply = co_await SalesServiceApi::convertQuotationToInvoice(id);
        if (!self) co_return;
        saleId = QuotationEditorState::asInt(reply.value(QStringLiteral("id")));
        converted = true;
    } catch (...) {
        if (self)
            showTilloraError(this, QStringLiteral("Convert failed: ") +
                                       failureText(std::current_exception()));
    }
    if (!self) co_return;
    m_busy = false;
    m_converting = false;
    redraw();
    if (!converted) co_return;
    showTilloraSuccess(this, QStringLiteral("Invoice created."));
    // The sale editor takes this screen's place instead of being stacked on it, so going back does
    // not return to the converted quotation. If the reply has no readable id, the user stays here
    // with the success message.
    if (saleId) {
        if (Navigator *nav = Navigator::of(this))
            nav->pushReplacement(QStringLiteral("/sale-editor"),
                                 QVariantMap{{QStringLiteral("saleId"), *saleId}});
    }
}

// ---- Lines ---------------------------------------------------------------------------------

QCoro::Task<> QuotationEditorScreen::pickLineItem()
{
    // The picker is opened for one particular warehouse, so an absent id or one below 1 stops here
    // with a hint.
    if (!m_state.warehouseId || *m_state.warehouseId < 1) {
        showTilloraWarning(this, QStringLiteral("Select a warehouse first."));
        co_return;
    }
    QPointer<QuotationEditorScreen> self(this);
    const SalesAccessPtr access = SalesAccessScope::of(this);
    PickItemsOptions options;
    options.warehouseId = m_state.warehouseId;
    options.productsOnly = false;
    options.currency = m_state.workingCurrency;
    options.backendPriceBase = m_state.baseCurrency;
    // Both codes are normalized before they are compared, so a mere difference in spelling does
    // not count as a second currency. With equal currencies no rate is set and the option keeps
    // its default.
    if (m_state.normalizeCurrency(m_state.workingCurrency) !=
        m_state.normalizeCurrency(m_state.baseCurrency))
        // The picker shows prices in the line currency; its rate is for that display.
        if (const auto rate = m_state.fxRateForCurrency(m_state.workingCurrency))
            options.fxRate = *rate;
    options.businessId = m_state.businessId;
    // Without an access object both rights are false, so costs and stock stay hidden instead of
    // showing by default.
    options.allowCostView = access && access->canViewCost();
    options.allowInventoryView = access && access->can(QStringLiteral("inventory.view"));
    options.allowAutoDisplayCurrency = false;
    const auto picked = co_await showPickProductDialog(this, std::move(options));
    if (!self || !picked) co_return;
    co_await addPickedItem(*picked);
}

QCoro::Task<> QuotationEditorScreen::addPickedItem(QJsonObject picked)
{
    QPointer<QuotationEditorScreen> self(this);
    const QString base = m_state.normalizeCurrency(m_state.baseCurrency);
    const QString pickedCurrency =
        QuotationEditorState::str(picked.value(QStringLiteral("ui_currency")),
                                  m_state.workingCurrency)
            .toUpper();
    // The presence of the key decides, not its value: if "ui_fx_rate" exists but is null,
    // "fx_rate" is not consulted and the rate counts as missing.
    const QJsonValue rawRate = picked.contains(QStringLiteral("ui_fx_rate"))
                                   ? picked.value(QStringLiteral("ui_fx_rate"))
                                   : picked.value(QStringLiteral("fx_rate"));
    const Decimal pickedRate = lenient::toDecimalStrippingCommas(rawRate);
    std::optional<Decimal> rate;
    // The rate stays empty for an item picked in the base currency. Otherwise a positive rate from
    // the picker wins, and the rate known to m_state is the fallback, which may also be none.
    if (pickedCurrency != base)
        rate = pickedRate.isPositive() ? std::optional<Decimal>(pickedRate)
                                       : m_state.fxRateForCurrency(m_state.workingCurrency);

    // The row converts the picked base price into the line currency once; the line keeps
    // that price as it is.
    const CombinedRow row = CombinedRow::fromPicker(picked, m_state.workingCurrency, base, rate);
    const bool service = row.isService();
    std::optional<qint64> productId;
    if (!service) {
        // A product line must point at a product, so the raw "product_id" is tried when the row
        // has no id of its own. A service keeps an empty id and becomes a "MANUAL" line below.
        productId = row.productId;
        if (!productId)
            productId = QuotationEditorState::asInt(picked.value(QStringLiteral("product_id")));
    }
    const QString rowCurrency = m_state.normalizeCurrency(row.currency);
    // The row holds one text for the base currency (usdText) and one for the other currency
    // (slshText); comparing the row's currency with the base picks the one to read. Text that
    // cannot be read becomes a default Decimal, which the price check below turns away.
    const Decimal price =
        sales_amounts::typed(rowCurrency == base ? row.usdText : row.slshText).value_or(Decimal());
    // A service passes without a product id, a product does not, and both need a price above zero.
    if ((!service && !productId) || !price.isPositive()) {
        showTilloraWarning(this, QStringLiteral("Please select a priced item."));
        co_return;
    }
    // Stored before the line dialog opens, so the rate is known for the totals as soon as the line
    // is added. It stays remembered even if that dialog is cancelled.
    if (rowCurrency != base && rate && rate->isPositive())
        m_state.rememberFxRate(rowCurrency, *rate);

    QuotationLine line;
    // The key is the line's identity on this screen. redraw() hands it to the editor, and
    // openLineDialog() and removeLine() find the line by it, so it stays valid when positions
    // shift.
    line.key = QuotationLine::nextKey();
    line.source = service ? QStringLiteral("MANUAL") : QStringLiteral("PRODUCT");
    line.name = row.name.value_or(QString());
    // A quantity that cannot be read starts as 1, and the user can still change it in the dialog
    // that follows.
    line.quantity = sales_amounts::typed(row.qtyText).value_or(Decimal::fromInt(1));
    line.currency = rowCurrency;
    line.unitPrice = price;
    line.productId = productId;
    line.sku = row.sku.value_or(QString());
    if (line.sku.isEmpty())
        line.sku =
            QuotationEditorState::str(QuotationEditorState::firstPresent(picked, {"sku", "code"}));
    line.note = QuotationEditorState::str(picked.value(QStringLiteral("description")));
    scheduleRedraw();

    // The line is a proposal until the dialog returns it. Cancelling gives none and m_state.lines
    // stays as it was.
    const auto result = co_await showQuotationLineDialog(this, line, true);
    if (!self || !result) co_return;
    m_state.lines.append(*result);
    redraw();
}

QCoro::Task<> QuotationEditorScreen::openLineDialog(quint64 key)
{
    QPointer<QuotationEditorScreen> self(this);
    const auto it = std::find_if(m_state.lines.cbegin(), m_state.lines.cend(),
                                 [key](const QuotationLine &l) { return l.key == key; });
    if (it == m_state.lines.cend()) co_return;
    // Copied because the iterator must not be used after the wait: the list may be changed or
    // replaced while the dialog is open.
    const QuotationLine line = *it;
    const auto result = co_await showQuotationLineDialog(this, line, false);
    if (!self || !result) co_return;
    // Looked up again by key for the same reason. If the line has been removed in the meantime,
    // the loop finds nothing and the edit is dropped.
    for (QuotationLine &l : m_state.lines) {
        if (l.key == key) {
            l = *result;
            // Puts the old key back in case the returned line carries a different one, so later
            // edits and removals still find it.
            l.key = key;
            break;
        }
    }
    redraw();
}

void QuotationEditorScreen::removeLine(quint64 key)
{
    // redraw() already withdraws the remove handler while busy; this also stops a call that
    // arrives before the editor has been given its new inputs. An unknown key removes nothing.
    if (m_busy) return;
    m_state.lines.erase(std::remove_if(m_state.lines.begin(), m_state.lines.end(),
                                       [key](const QuotationLine &l) { return l.key == key; }),
                        m_state.lines.end());
    redraw();
}

// Reads the texts handed to the editor by the last full redraw, not m_state. A change whose redraw
// is still pending is therefore not included yet.
QList<QStringList> QuotationEditorScreen::lineTexts() const
{
    QList<QStringList> out;
    for (const TilloraDocumentLine &l : m_editor->inputs().lines)
        out << QStringList{l.name,         l.subtitle,      l.currency,
                           l.quantityText, l.unitPriceText, l.totalText};
    return out;
}

// ---- Downloads -----------------------------------------------------------------------------

QCoro::Task<> QuotationEditorScreen::downloadQuotation(QString value)
{
    QPointer<QuotationEditorScreen> self(this);
    if (!m_state.quotationId || *m_state.quotationId <= 0) {
        showTilloraWarning(this, QStringLiteral("Create the quotation first."));
        co_return;
    }
    if (m_downloading || m_busy) co_return;
    // The export works from the stored quotation, so current lines are saved first and a failed
    // save cancels the download. A quotation without lines skips this step, because save() would
    // refuse it with a warning and the header alone could not be downloaded.
    if (!m_state.lines.isEmpty()) {
        const bool saved = co_await save(false);
        if (!self || !saved) co_return;
    }
    m_downloading = true;
    redraw();
    // The menu value carries two choices: "pdf_images" gives images = true and format "pdf", while
    // "png" gives images = false and stays "png".
    const bool images = value.endsWith(QStringLiteral("_images"));
    QString format = value;
    // 7 is the length of "_images", so removing it leaves the bare format.
    if (const qsizetype at = format.indexOf(QStringLiteral("_images")); at >= 0)
        format.remove(at, 7);
    const qint64 id = *m_state.quotationId;
    try {
        // Any format other than "png" is exported as PDF.
        if (format == QStringLiteral("png"))
            co_await downloadStandardQuotationPng(this, images, id);
        else
            co_await downloadStandardQuotationPdf(this, images, id);
    } catch (...) {
    }
    // Reached after a failed download too, so the flag is cleared and the download button becomes
    // usable again.
    if (!self) co_return;
    m_downloading = false;
    redraw();
}

// ---- View ----------------------------------------------------------------------------------

void QuotationEditorScreen::scheduleRedraw()
{
    // Folds several requests in one turn of the event loop into one redraw. Resizing, for example,
    // can ask many times before the timer fires.
    if (m_redrawPending) return;
    m_redrawPending = true;
    QPointer<QuotationEditorScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // A direct redraw() in between clears the flag, and then the timer has nothing left to do.
        if (self && self->m_redrawPending) self->redraw();
    });
}

void QuotationEditorScreen::redrawNow()
{
    redraw();
}

void QuotationEditorScreen::resizeEvent(QResizeEvent *event)
{
    // The width decides whether the side sections are shown, so a resize has to go through
    // redraw() and not just the layout.
    QWidget::resizeEvent(event);
    scheduleRedraw();
}

void QuotationEditorScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers a screen that was redrawn while still hidden, when redraw() does not schedule the
    // dialog. A screen opened with an id is excluded, so a failed load does not lead into creating
    // a new quotation.
    if (!m_loading && !m_state.exists() && !m_openedWithId) scheduleHeaderDialog();
}

void QuotationEditorScreen::leave()
{
    if (Navigator *nav = Navigator::of(this)) {
        if (nav->canPop()) nav->pop();
    }
}

// Rebuilds the editor's inputs from m_state from scratch each time, so nothing has to be kept in
// step by hand. While loading, it just swaps in the panel and returns, and the editor keeps the
// inputs it had.
void QuotationEditorScreen::redraw()
{
    // Cleared first, so that a request made during this pass starts a new timer instead of being
    // taken for one already pending.
    m_redrawPending = false;
    if (m_loading) {
        m_editor->hide();
        m_loadingPanel->show();
        return;
    }
    m_loadingPanel->hide();
    m_editor->show();
    if (!m_state.exists() && !m_openedWithId && isVisible()) scheduleHeaderDialog();

    const bool exists = m_state.exists();
    const bool compact = TilloraCurrencyDisplay::of(this).compact;
    TilloraDocumentEditorInputs in;
    in.kind = TilloraDocumentKind::quotation;
    in.title = exists ? QStringLiteral("Quotation Editor") : QStringLiteral("New Quotation");
    in.subtitle =
        exists ? QStringLiteral("Prepare a customer quotation using the invoice document layout")
               : QStringLiteral("Create the quotation header before picking products or services");
    in.documentNumber = m_state.quoteNumber;
    in.status = m_state.documentStatus();
    for (const QuotationLine &line : m_state.lines) {
        TilloraDocumentLine l;
        // The editor treats the source as opaque and gives it back with the line in the edit and
        // remove handlers below, which is how they recover the key.
        l.source = QVariant::fromValue(line.key);
        l.name = line.name;
        l.subtitle =
            joinNonEmpty({line.isProduct() ? QStringLiteral("Product") : QString(), line.note});
        l.currency = line.currency;
        l.quantityText = QuotationEditorState::qtyText(line.quantity);
        l.unitText = QStringLiteral("unit");
        l.unitPriceText = m_state.money(line.unitPrice, line.currency, compact);
        l.totalText = m_state.money(line.total(), line.currency, compact);
        in.lines << l;
    }
    // Measures the whole window and not this widget, whose width may be smaller because of what
    // surrounds it. From 1440 pixels up, an existing quotation gets its side sections; at 1439
    // they are left out, and the notes and the download menu with them.
    const int width = window() ? window()->width() : this->width();
    if (exists && width >= 1440) in.sideSections = sideSections();
    in.footerActions = footerActions();
    if (exists) in.itemsFooter = itemsFooter();
    in.onBack = [this] { leave(); };
    QPointer<QuotationEditorScreen> self(this);
    // A handler left unset is how an action is switched off. Adding needs an existing header and
    // no save in progress. The handlers take the QPointer because the editor keeps them beyond
    // this call.
    if (exists && !m_busy)
        in.onAddItem = [self] {
            if (self) self->pickLineItem();
        };
    if (!m_busy) {
        in.onEditLine = [self](const TilloraDocumentLine &line) {
            if (self && line.source.canConvert<quint64>())
                self->openLineDialog(line.source.value<quint64>());
        };
        in.onRemoveLine = [self](const TilloraDocumentLine &line) {
            if (self && line.source.canConvert<quint64>())
                self->removeLine(line.source.value<quint64>());
        };
    }
    in.lineCurrencyOptions = m_state.availableCurrencies();
    in.addItemLabel = QStringLiteral("Add Item");
    in.emptyItemsText = exists ? QStringLiteral("No quotation items added yet.")
                               : QStringLiteral("Create the quotation before adding items.");
    in.readOnly = false;
    in.busy = m_busy;
    in.addItemInHeader = false;
    in.showFooterAddItem = exists && !m_busy;
    in.maxContentWidth = 2200;
    m_editor->setInputs(std::move(in));
}

// Builds the buttons for the current state: "Create Header" until the quotation exists, then "Save
// Quotation", with the conversion added for drafts. While busy the buttons stay visible but get no
// onPressed, so the layout does not jump during a save.
QList<TilloraDocumentAction> QuotationEditorScreen::footerActions()
{
    QPointer<QuotationEditorScreen> self(this);
    QList<TilloraDocumentAction> out;
    TilloraDocumentAction back;
    back.label = QStringLiteral("Back");
    back.icon = QStringLiteral("arrow_back");
    back.variant = TilloraButtonVariant::outline;
    back.objectName = QStringLiteral("quotationBack");
    if (!m_busy)
        back.onPressed = [self] {
            if (self) self->leave();
        };
    out << back;

    TilloraDocumentAction primary;
    primary.icon = QStringLiteral("check");
    primary.objectName = QStringLiteral("quotationSave");
    if (!m_state.exists()) {
        primary.label = QStringLiteral("Create Header");
        if (!m_busy)
            primary.onPressed = [self] {
                if (self) self->openHeaderDialog();
            };
    } else {
        primary.label = m_busy ? QStringLiteral("Saving...") : QStringLiteral("Save Quotation");
        primary.loading = m_busy;
        if (!m_busy)
            primary.onPressed = [self] {
                if (self) self->saveQuotation(true);
            };
    }
    out << primary;

    if (m_state.exists() && m_state.isDraft()) {
        TilloraDocumentAction convert;
        convert.label = QStringLiteral("Convert to Invoice");
        convert.icon = QStringLiteral("receipt_long");
        convert.variant = TilloraButtonVariant::outline;
        convert.loading = m_busy;
        convert.objectName = QStringLiteral("quotationConvert");
        if (!m_busy)
            convert.onPressed = [self] {
                if (self) self->convertToInvoice();
            };
        out << convert;
    }
    return out;
}

QList<TilloraDocumentDetail> QuotationEditorScreen::detailRows() const
{
    QList<TilloraDocumentDetail> rows;
    const QString warehouse =
        m_state.selectedWarehouse
            ? QuotationEditorState::str(m_state.selectedWarehouse->value(QStringLiteral("name")))
            : QString();
    rows << detailRow(QStringLiteral("Warehouse"),
                      warehouse.isEmpty() ? QStringLiteral("-") : warehouse, !warehouse.isEmpty(),
                      true);
    const QStringList currencies = m_state.lineCurrencies();
    // The first currency is emphasized and the last one closes the group with a divider. With two
    // currencies each gets one of the two marks, a single one gets both, and without any currency
    // no row is added.
    for (int i = 0; i < currencies.size(); ++i) {
        const QString &code = currencies.at(i);
        rows << detailRow(QStringLiteral("Total ") + m_state.currencyLabel(code),
                          m_state.money(m_state.totalForCurrency(code), code), i == 0,
                          i == currencies.size() - 1);
    }
    rows << detailRow(QStringLiteral("Subtotal ") + m_state.currencyLabel(m_state.baseCurrency),
                      m_state.money(m_state.subtotalBase(), m_state.baseCurrency), true, true);
    rows << detailRow(QStringLiteral("Items"), QString::number(m_state.lines.size()));
    rows << detailRow(QStringLiteral("Status"), m_state.status);
    const auto orDash = [](const QString &s) {
        return s.trimmed().isEmpty() ? QStringLiteral("-") : s.trimmed();
    };
    rows << detailRow(QStringLiteral("Issue Date"), orDash(m_state.issueDate));
    rows << detailRow(QStringLiteral("Valid Until"), orDash(m_state.validUntil));
    // mid(1) leaves out the first currency and is empty when there are fewer than two, so a
    // quotation in a single currency shows no rate rows.
    for (const QString &code : currencies.mid(1)) {
        TilloraDocumentDetail fx = detailRow(QStringLiteral("FX ") + m_state.currencyLabel(code),
                                             m_state.rateSentence(code));
        fx.labelScale = 0.86;
        fx.valueScale = 0.86;
        rows << fx;
    }
    return rows;
}

// Called on each redraw that is wide enough. The party card and the download button are made anew,
// while the details list and the notes panel are kept between calls in m_details and m_notes.
QList<TilloraDocumentSideSection> QuotationEditorScreen::sideSections()
{
    QList<TilloraDocumentSideSection> sections;
    TilloraDocumentPartySummaryPanel::Fields party;
    const auto customerField = [this](const char *key) {
        return m_state.selectedCustomer
                   ? QuotationEditorState::str(m_state.selectedCustomer->value(QLatin1String(key)))
                   : QString();
    };
    party.name = customerField("name");
    if (party.name.isEmpty()) party.name = QStringLiteral("Walk-in Customer");
    party.contactLine = customerField("email");
    party.secondContactLine = customerField("phone");
    const QString warehouse =
        m_state.selectedWarehouse
            ? QuotationEditorState::str(m_state.selectedWarehouse->value(QStringLiteral("name")))
            : QString();
    if (!warehouse.isEmpty()) party.infoLines << QStringLiteral("Warehouse ") + warehouse;
    party.documentLabel = QStringLiteral("Quotation");
    party.documentNumber = m_state.quoteNumber.trimmed().isEmpty() ? QStringLiteral("Quotation")
                                                                   : m_state.quoteNumber.trimmed();
    party.numberColor = DocumentTheme::current().primary;
    auto *card = new TilloraDocumentPartySummaryPanel(party);
    card->setObjectName(QStringLiteral("quotationPartyCard"));
    sections.append({QString(), QString(), card});

    // Created on first use or when the pointer has become null; otherwise the same list just
    // receives new rows.
    if (!m_details) {
        m_details = new TilloraDocumentDetailsList();
        m_details->setObjectName(QStringLiteral("quotationDetails"));
    }
    m_details->setRows(detailRows());
    sections.append({QString(), QString(), m_details});

    // Whether the panel is enabled is fixed when it is constructed, so it is replaced when m_busy
    // has changed since. Other redraws reuse it, which leaves a user who is typing undisturbed.
    // The new panel shows the same text because it works on m_noteDocument.
    if (!m_notes || m_notesEnabled != !m_busy) {
        m_notes = new TilloraDocumentNotesPanel(m_noteDocument, !m_busy,
                                                QStringLiteral("Add notes for this quotation..."));
        m_notes->setObjectName(QStringLiteral("quotationNotes"));
        m_notesEnabled = !m_busy;
    }
    sections.append({QStringLiteral("Quotation Notes"), QStringLiteral("sticky_note_2"), m_notes});
    sections.append({QString(), QString(), downloadMenu()});
    return sections;
}

// Makes a new strip for each redraw, without a parent, to be passed on through the editor's
// inputs. The metric labels are children of the strip and go away with it.
QWidget *QuotationEditorScreen::itemsFooter()
{
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("quotationItemsFooter"));
    auto *flow = new TilloraFlowLayout(strip, 18);
    flow->setRowAlignment(Qt::AlignRight);
    flow->setContentsMargins(16, 10, 16, 10);
    const auto metric = [strip, flow](const QString &name, const QString &label,
                                      const QString &value, bool emphasized) {
        auto *text = new QLabel(strip);
        text->setObjectName(name);
        const DocumentTheme theme = DocumentTheme::current();
        // The label is rich text, so name and value are escaped and a "<" in them shows as a
        // character. The values go into one arg() call, which replaces the places in a single
        // pass; with chained calls, a "%1" inside a value would be taken for another place to
        // fill.
        text->setText(
            QStringLiteral("<span style='color:%1;font-weight:700;font-size:%2px'>%3: </span>"
                           "<span style='color:%4;font-weight:%5;font-size:%6px'>%7</span>")
                .arg(theme.muted.name(), emphasized ? QStringLiteral("15") : QStringLiteral("14"),
                     label.toHtmlEscaped(), emphasized ? theme.primary.name() : theme.text.name(),
                     emphasized ? QStringLiteral("900") : QStringLiteral("400"),
                     emphasized ? QStringLiteral("17") : QStringLiteral("15"),
                     value.toHtmlEscaped()));
        text->setMaximumWidth(360);
        text->setAlignment(Qt::AlignRight);
        // Keeps the plain "label: value" text beside the markup, so it can be read without parsing
        // HTML.
        text->setProperty("metricText", QString(label + QStringLiteral(": ") + value));
        flow->addWidget(text);
    };
    metric(QStringLiteral("quotationBaseTotal"),
           QStringLiteral("Base Total ") + m_state.currencyLabel(m_state.baseCurrency),
           m_state.money(m_state.subtotalBase(), m_state.baseCurrency), true);
    // Skips the first currency as detailRows() does, so a rate is shown for each further currency
    // in the lines.
    for (const QString &code : m_state.lineCurrencies().mid(1))
        metric(QStringLiteral("quotationFx_") + code,
               QStringLiteral("FX ") + m_state.currencyLabel(code), m_state.rateSentence(code),
               false);
    return strip;
}

QWidget *QuotationEditorScreen::downloadMenu()
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("quotationDownload"));
    button->setToolTip(QStringLiteral("Download quotation"));
    button->setText(m_downloading ? QStringLiteral("Downloading...")
                                  : QStringLiteral("Download Quotation"));
    button->setMinimumHeight(40);
    module_kit::themedSheet(button, [] {
        return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px;"
                              " padding: 0 16px; color: %2; background: transparent; }"
                              " QToolButton::menu-indicator { image: none; }")
            .arg(DocumentTheme::current().border.name(QColor::HexArgb),
                 DocumentTheme::current().text.name());
    });
    button->setPopupMode(QToolButton::InstantPopup);
    // Locked while a save or another download runs, in line with the checks in
    // downloadQuotation(). Each redraw creates a new button, so this is evaluated afresh whenever
    // one of the flags changes and redraw() follows.
    button->setEnabled(m_state.exists() && !m_busy && !m_loading && !m_downloading);
    // As a child of the button, the menu is deleted together with it at the next rebuild.
    auto *menu = new QMenu(button);
    QPointer<QuotationEditorScreen> self(this);
    // The second item of each pair is what downloadQuotation() takes apart: the format first, then
    // an optional "_images". A new entry must keep that form, and a format other than "png" would
    // come out as PDF.
    const QList<QPair<QString, QString>> entries = {
        {QStringLiteral("PDF"), QStringLiteral("pdf")},
        {QStringLiteral("PNG"), QStringLiteral("png")},
        {QStringLiteral("PDF + Images"), QStringLiteral("pdf_images")},
        {QStringLiteral("PNG + Images"), QStringLiteral("png_images")}};
    for (const auto &[label, value] : entries) {
        QAction *a = menu->addAction(label);
        a->setData(value);
        const QString v = value;
        // With the button as context object, the connection ends when the button is deleted. The
        // screen is guarded separately through self, as the button does not own it.
        QObject::connect(a, &QAction::triggered, button, [self, v] {
            if (self) self->downloadQuotation(v);
        });
    }
    button->setMenu(menu);
    return button;
}

} // namespace mirvanto
