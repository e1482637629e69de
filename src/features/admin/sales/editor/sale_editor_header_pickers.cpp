/*
 * Fills in the header of the invoice being edited: a chooser is opened and awaited, its result is
 * written into the shared SaleEditorState, and the state is redrawn. Screen and state are tested
 * again after a chooser returns, since either may be destroyed while the coroutine is suspended.
 * Warehouse and customer rows come from the offline store or the sales service, accounts from the
 * buckets held in the state, which the loader fills when there are none. The business read from
 * the warehouse feeds the number preview and the customer lookup, and a customer cannot be added
 * without it.
 */
#include "features/admin/sales/editor/sale_editor_header_pickers.h"

#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_invoice_create_defaults.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_payment_buckets.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "features/admin/sales/sales_invoice_create_dialog.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_async_search_picker.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace mirvanto {

namespace {

// A static inside the function is built on the first call, so a setter running during start-up
// finds it ready, and the returned reference lets setCustomerForm assign to it. It starts empty,
// which addNewCustomer tests before calling it.
SaleEditorHeaderPickers::CustomerForm &customerForm()
{
    static SaleEditorHeaderPickers::CustomerForm form;
    return form;
}

// On none the callers differ: the customer search asks the service for the current business, while
// adding a customer stops with a warning.
std::optional<qint64> businessOf(const std::optional<QJsonObject> &warehouse)
{
    return SalesInvoiceCreateDialog::businessIdOf(warehouse);
}

// Guards the code that follows a suspension. A QPointer turns null when its object is destroyed,
// so a coroutine resumed after the editor closed ends instead of using a dead widget or state.
bool shown(const QPointer<QWidget> &screen, const SaleEditorHeaderPickers::State &state)
{
    return screen && state;
}

} // namespace

void SaleEditorHeaderPickers::setCustomerForm(CustomerForm form)
{
    customerForm() = std::move(form);
}

// ---- Warehouse --------------------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> SaleEditorHeaderPickers::loadWarehousesForPicker(QString query)
{
    // The unfiltered cache decides the path, not the matches of the query: a query that matches
    // nothing in a filled cache gives an empty list and does not wait for the server.
    if (!SalesOfflineStore::loadWarehouses().isEmpty()) {
        // Not awaited, so the picker gets its cached rows at once; a failure is swallowed because
        // the cache has already answered. The query is a parameter rather than a capture:
        // parameters are copied into the coroutine frame, while captures would die with this
        // temporary lambda at its first suspension.
        [](QString q) -> QCoro::Task<> {
            try {
                co_await SalesServiceApi::searchWarehouses(q);
            } catch (...) {
            }
        }(query);
        QList<QJsonObject> rows;
        for (const QJsonObject &row : SalesOfflineStore::loadWarehouses(query))
            if (SalesInvoiceCreateDefaults::isActive(row)) rows.append(row);
        co_return rows;
    }
    co_return co_await SalesServiceApi::searchWarehouses(query);
}

QCoro::Task<> SaleEditorHeaderPickers::refreshNextInvoiceNoPreview(State state)
{
    if (!state) co_return;
    const std::optional<QString> number =
        co_await SalesServiceApi::nextInvoiceNumberPreview(businessOf(state->warehouse));
    // During the request the editor may have closed, or the state may have come to hold an
    // invoice, for which a preview of the next number no longer applies.
    if (!state || state->hasInvoice()) co_return;
    state->nextInvoiceNoPreview = number;
    state->redraw();
}

void SaleEditorHeaderPickers::warmProductOfflineCache(const SaleEditorState &state)
{
    if (state.isOfflineDraft() || !state.warehouse) return;
    // A warehouse whose id is missing, unreadable, zero or negative starts nothing.
    const auto id = lenient::toInt64OrNull(state.warehouse->value(QStringLiteral("id")));
    if (id && *id > 0) warmSalesProductOfflineCache(*id);
}

QCoro::Task<> SaleEditorHeaderPickers::pickWarehouse(QPointer<QWidget> screen, State state)
{
    if (!shown(screen, state)) co_return;
    // Named before it is awaited: GCC 12 destroys the temporaries of an awaiting
    // expression twice (here the lambdas holding the state).
    auto picker = showAsyncSearchPicker(
        screen, QStringLiteral("storefront"),
        [](const QJsonObject &row) { return lenient::toString(row.value(QStringLiteral("name"))); },
        [](std::optional<QString> query) {
            return loadWarehousesForPicker(query.value_or(QString()));
        },
        QStringLiteral("Select Warehouse"));
    const auto picked = co_await picker;
    if (!shown(screen, state) || !picked) co_return;
    // Stored first because the cache warming and the number preview below read the warehouse from
    // the state. The preview is not awaited: it redraws the state once more when the number
    // arrives.
    state->warehouse = *picked;
    state->redraw();
    warmProductOfflineCache(*state);
    refreshNextInvoiceNoPreview(state);
}

// ---- Customer ---------------------------------------------------------------------------------

QString SaleEditorHeaderPickers::customerTrailing(const SaleEditorState &state,
                                                  const QJsonObject &customer)
{
    // The first key whose value is neither absent nor null decides. A row with a null balance_usd
    // and a balance of 12 shows 12 in the base currency; one with a balance_usd of -5 and a
    // balance of 12 shows nothing, because the loop returns at the -5.
    for (const char *key : {"balance_usd", "balance_calc_usd", "account_balance_usd", "balance"}) {
        const QJsonValue v = customer.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        const Decimal balance = SaleEditorText::toDecimal(v);
        return balance.isPositive() ? state.moneyText(balance, state.currencies.baseCurrency)
                                    : QString();
    }
    return {};
}

QCoro::Task<QList<QJsonObject>> SaleEditorHeaderPickers::loadCustomersForPicker(State state,
                                                                                QString query)
{
    const QString q = query.trimmed();
    // The state is read only here, before the first suspension, so it may go away while a request
    // runs.
    std::optional<qint64> business = state ? businessOf(state->warehouse) : std::nullopt;
    if (!business) business = co_await SalesServiceApi::currentBusinessId();
    if (!q.isEmpty()) {
        try {
            co_return co_await SalesServiceApi::searchCustomers(q);
        } catch (...) {
            // Only an error that the offline store counts as a network one falls through to the
            // cached rows. Any other is thrown on unchanged, so that it is not hidden behind older
            // data.
            const std::exception_ptr error = std::current_exception();
            if (!SalesOfflineStore::isNetworkError(error)) std::rethrow_exception(error);
        }
        co_return SalesOfflineStore::loadCustomers(business, q);
    }
    // Cached rows are returned at once while a search runs beside them, its result and errors
    // dropped. With an empty cache the caller waits for the server, and a failure is passed on.
    const QList<QJsonObject> cached = SalesOfflineStore::loadCustomers(business);
    if (!cached.isEmpty()) {
        []() -> QCoro::Task<> {
            try {
                co_await SalesServiceApi::searchCustomers();
            } catch (...) {
            }
        }();
        co_return cached;
    }
    co_return co_await SalesServiceApi::searchCustomers();
}

QCoro::Task<> SaleEditorHeaderPickers::pickCustomer(QPointer<QWidget> screen, State state)
{
    if (!shown(screen, state)) co_return;
    // Named before it is awaited: GCC 12 destroys the temporaries of an awaiting
    // expression twice (here the lambdas holding the state).
    auto picker = showAsyncSearchPicker(
        screen, QStringLiteral("person_search"),
        [](const QJsonObject &row) { return SalesInvoiceCreateDialog::customerLabel(row); },
        [state](std::optional<QString> query) {
            return loadCustomersForPicker(state, query.value_or(QString()));
        },
        QStringLiteral("Select Customer"),
        [](const QJsonObject &row) { return SalesInvoiceCreateDialog::customerSubtitle(row); },
        [](const QJsonObject &row) { return SalesInvoiceCreateDialog::customerInitials(row); },
        [state](const QJsonObject &row) {
            return state ? customerTrailing(*state, row) : QString();
        });
    const auto picked = co_await picker;
    if (!shown(screen, state) || !picked) co_return;
    state->customer = *picked;
    state->redraw();
}

QCoro::Task<> SaleEditorHeaderPickers::addNewCustomer(QPointer<QWidget> screen, State state)
{
    if (!shown(screen, state)) co_return;
    // Unlike the customer search, this does not fall back on the current business: the form
    // creates the customer in the business it is given, so the warehouse has to name it.
    const auto business = businessOf(state->warehouse);
    if (!business) {
        showTilloraWarning(screen, QStringLiteral("Select Warehouse first to detect Business."));
        co_return;
    }
    if (!customerForm()) {
        showTilloraInfo(screen, QStringLiteral("Add the customer from the customers page."));
        co_return;
    }
    const std::optional<QJsonObject> made = co_await customerForm()(screen, *business);
    if (!shown(screen, state) || !made) co_return;
    // full_name stands in when name is absent or null, but not when it is an empty string. A name
    // still missing becomes an empty string so that the stored customer keeps the key: QJsonObject
    // leaves out a pair whose value is undefined, as happens to an absent phone or email below.
    QJsonValue name = made->value(QStringLiteral("name"));
    if (name.isNull() || name.isUndefined()) name = made->value(QStringLiteral("full_name"));
    if (name.isNull() || name.isUndefined()) name = QString();
    state->customer =
        QJsonObject{{QStringLiteral("id"), made->value(QStringLiteral("id"))},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("phone"), made->value(QStringLiteral("phone"))},
                    {QStringLiteral("email"), made->value(QStringLiteral("email"))},
                    {QStringLiteral("balance_usd"), made->value(QStringLiteral("balance_usd"))}};
    state->redraw();
}

// ---- Default account --------------------------------------------------------------------------

QCoro::Task<std::optional<QJsonObject>>
SaleEditorHeaderPickers::chooseBucket(QPointer<QWidget> parent, QList<QJsonObject> buckets,
                                      std::optional<QJsonObject> current, QString title)
{
    auto choose = chooseFromBuckets(parent, buckets, current, title, [](const QJsonObject &b) {
        BucketRowText text;
        text.title = lenient::toString(b.value(QStringLiteral("name"))).trimmed();
        if (text.title.isEmpty()) text.title = QStringLiteral("Account");
        text.subtitle = lenient::toString(b.value(QStringLiteral("currency_kind")));
        return text;
    });
    co_return co_await choose;
}

QCoro::Task<std::optional<QJsonObject>>
SaleEditorHeaderPickers::chooseAnyPaymentBucket(QPointer<QWidget> screen, State state)
{
    if (!shown(screen, state)) co_return std::nullopt;
    // Buckets already held are used as they are. An offline draft reads the cached ones without
    // waiting; any other invoice suspends here, hence the second test of screen and state.
    if (state->payments.buckets.isEmpty()) {
        if (state->isOfflineDraft()) {
            SaleEditorLoader::loadCachedPaymentBuckets(state);
        } else {
            auto load = SaleEditorLoader::loadPaymentBuckets(state);
            co_await std::move(load);
        }
    }
    if (!shown(screen, state)) co_return std::nullopt;
    if (state->payments.buckets.isEmpty()) {
        showTilloraWarning(screen, QStringLiteral("No active payment account is available."));
        co_return std::nullopt;
    }
    const QString base = state->currencies.baseCurrency;
    auto choose =
        chooseFromBuckets(screen, state->payments.buckets, std::nullopt,
                          QStringLiteral("Select Account"), [base](const QJsonObject &b) {
                              BucketRowText text;
                              // Set before the title, which borrows it for a nameless account:
                              // with EUR the row reads "EUR Account".
                              text.trailing = SaleEditorPaymentBuckets::bucketCurrency(b, base);
                              text.title =
                                  lenient::toString(b.value(QStringLiteral("name"))).trimmed();
                              if (text.title.isEmpty())
                                  text.title = text.trailing + QStringLiteral(" Account");
                              return text;
                          });
    co_return co_await choose;
}

// The parameters are taken by value because a coroutine keeps such copies in its frame: the
// buckets stay valid while the dialog is open, even if the state's own list is replaced meanwhile.
// The chosen bucket is returned whole, not just its id.
QCoro::Task<std::optional<QJsonObject>> SaleEditorHeaderPickers::chooseFromBuckets(
    QPointer<QWidget> parent, QList<QJsonObject> buckets, std::optional<QJsonObject> current,
    QString title, std::function<BucketRowText(const QJsonObject &)> describe)
{
    if (!parent || buckets.isEmpty()) co_return std::nullopt;
    auto *dialog = new TilloraDialogShell(parent);
    dialog->setObjectName(QStringLiteral("saleEditorAccountChooser"));
    // A given size of 1000 by 700 limits the card to 420 by 652, one of 400 by 700 to 352 by 652.
    dialog->setMaximumCardSize(
        [](const QSize &w) { return QSize(qMin(420, w.width() - 48), w.height() - 48); });
    dialog->setFillWidth(true);
    auto *column = new QVBoxLayout(dialog->card());
    column->setContentsMargins(16, 14, 16, 14);
    column->addWidget(new TilloraLabel(title, AppTextStyles::subtitle(), TilloraLabel::onSurface(),
                                       dialog->card()));
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QJsonValue currentId =
        current ? current->value(QStringLiteral("id")) : QJsonValue(QJsonValue::Undefined);
    auto chosen = std::make_shared<int>(-1);
    for (int i = 0; i < buckets.size(); ++i) {
        const QJsonObject &b = buckets.at(i);
        if (i > 0) rows->addWidget(new TilloraDivider(Qt::Horizontal, 0, list));
        const BucketRowText text = describe(b);
        // Two undefined JSON values compare equal, so without the first test buckets lacking an id
        // would be ticked when there is no current account. The JSON type counts too: the number 7
        // does not match the text "7".
        const bool selected =
            !currentId.isUndefined() && b.value(QStringLiteral("id")) == currentId;
        auto *row = new QPushButton(list);
        row->setObjectName(QStringLiteral("saleEditorAccountRow_%1").arg(i));
        row->setAccessibleName(text.title);
        row->setFlat(true);
        // Not the dialog's default button: that one is drawn filled, as if it were chosen.
        row->setAutoDefault(false);
        row->setCheckable(true);
        row->setChecked(selected);
        // The button's own look: its labels keep theirs.
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 4px; }"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(10);
        auto *icon = new TilloraIcon(QStringLiteral("account_balance_wallet"), 20, true, row);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name =
            new TilloraLabel(text.title, AppTextStyles::body(), TilloraLabel::onSurface(), row);
        name->setObjectName(QStringLiteral("accountRowTitle"));
        // One line: a long name is cut with an ellipsis, whole in the row's tool tip.
        name->setMaxLines(1);
        // Lets the layout squeeze the label below the width of its text; otherwise a long name
        // could widen the row instead of being cut.
        name->setMinimumWidth(1);
        row->setToolTip(text.title);
        texts->addWidget(name);
        if (!text.subtitle.isEmpty())
            texts->addWidget(new TilloraLabel(text.subtitle, AppTextStyles::caption(),
                                              TilloraLabel::onSurfaceVariant(), row));
        line->addLayout(texts, 1);
        if (!text.trailing.isEmpty()) {
            auto *code = new TilloraLabel(text.trailing, AppTextStyles::caption(),
                                          TilloraLabel::onSurfaceVariant(), row);
            code->setObjectName(QStringLiteral("accountRowCurrency"));
            line->addWidget(code, 0, Qt::AlignVCenter);
        }
        if (selected)
            line->addWidget(new TilloraIcon(QStringLiteral("check"), 18, false, row), 0,
                            Qt::AlignVCenter);
        // Icons and labels cover the button; transparent to the mouse, they let clicks and hover
        // reach it. This has to follow the last child added, as findChildren sees only those that
        // exist by now.
        for (QWidget *child : row->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A QPushButton takes its size hint from its own text and icon, both empty here, and not
        // from a layout set on it, so the rows would otherwise be too low for their labels.
        row->setMinimumHeight(line->sizeHint().height());
        QObject::connect(row, &QPushButton::clicked, dialog, [dialog, chosen, i] {
            *chosen = i;
            dialog->accept();
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    // Transparent over the card's colour, as high as the rows, scrolling on a low window.
    column->addWidget(new TilloraFitScrollArea(list, dialog->card()), 1);
    const int code = co_await awaitDialog(dialog);
    // An accepted dialog is not enough, a row must have set the index. With three buckets 0 to 2
    // pass, while the starting -1 gives none.
    if (code != QDialog::Accepted || *chosen < 0 || *chosen >= buckets.size())
        co_return std::nullopt;
    co_return buckets.at(*chosen);
}

QCoro::Task<> SaleEditorHeaderPickers::pickDefaultAccount(QPointer<QWidget> screen, State state)
{
    if (!shown(screen, state)) co_return;
    if (state->payments.buckets.isEmpty()) {
        co_await SaleEditorLoader::loadPaymentBuckets(state);
        if (!shown(screen, state)) co_return;
    }
    if (state->payments.buckets.isEmpty()) co_return;
    auto choose = chooseBucket(screen, state->payments.buckets, state->payments.defaultBucket,
                               QStringLiteral("Select Default Account"));
    const auto picked = co_await choose;
    if (!shown(screen, state) || !picked) co_return;
    const QString currency =
        lenient::toString(picked->value(QStringLiteral("currency_kind"))).trimmed().toUpper();
    // The bucket becomes the default even when its currency is blank; the display currency then
    // stays as it was. Otherwise that currency gets what normalizeUiCurrency makes of the code,
    // while the row view store below is given the code itself.
    state->payments.defaultBucket = picked;
    if (!currency.isEmpty())
        state->currencies.uiCurrency = state->currencies.normalizeUiCurrency(currency);
    state->redraw();
    // The choice is kept under the invoice's id, so for an invoice that has none yet it lives in
    // the state alone.
    if (state->sale) {
        const auto saleId = SaleEditorText::toInt(state->sale->value(QStringLiteral("id")));
        if (saleId)
            RowViewStore::setInvoiceDefault(
                *saleId, lenient::toInt64OrNull(picked->value(QStringLiteral("id"))), currency);
    }
}

// ---- Dates ------------------------------------------------------------------------------------

std::optional<QDate> SaleEditorHeaderPickers::controllerDate(const QString &text)
{
    // Spaces around the text are allowed. The length test turns away an empty text and short
    // spellings, such as eight characters with a one-digit month and day; the validity test turns
    // away days the calendar lacks, such as 30 February.
    const QString t = text.trimmed();
    if (t.size() != 10) return std::nullopt;
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

// The field is expected to be one of the state's own date texts, so that the redraw shows the
// change. An invalid date leaves the earlier text in place; a valid one is written in the form
// controllerDate reads back.
void SaleEditorHeaderPickers::setControllerDate(SaleEditorState &state, QString &field,
                                                const QDate &date)
{
    if (!date.isValid()) return;
    field = date.toString(QStringLiteral("yyyy-MM-dd"));
    state.redraw();
}

} // namespace mirvanto
