// The product mode of the service expense editor: the create panel, the document of the usage's
// lines and its actions.

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/services/services_ui.h"
#include "features/admin/services/services_usage_line_dialog.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/product_picker.h"
#include "shared/widgets/tillora_date_dialog.h"

#include <QSet>

#include <algorithm>

namespace mirvanto {

using namespace services_usage_rules;

namespace {

// Takes an exception_ptr so that a catch (...) block can pass std::current_exception() without
// knowing the type. Callers put their own prefix, such as "Save failed: ", in front.
QString failureText(std::exception_ptr error)
{
    return tilloraErrorMessage(error, QStringLiteral("Request failed"));
}

} // namespace

// ---- state ------------------------------------------------------------------------------

UsageLineDialog *ServicesTabExpenseNew::lineDialog() const
{
    return qobject_cast<UsageLineDialog *>(m_lineDialog.data());
}

// Empty in two cases: there is no document yet, or the document has no usable id.
// saveProductsUsage() tests m_currentUsage first so that it can give each case its own message.
std::optional<qint64> ServicesTabExpenseNew::currentUsageId() const
{
    if (!m_currentUsage) return std::nullopt;
    return service_records::intOf(m_currentUsage->value(QStringLiteral("id")));
}

QString ServicesTabExpenseNew::usageStatusText() const
{
    return statusText(m_currentUsage);
}

bool ServicesTabExpenseNew::isApproved() const
{
    return usageStatusText() == QStringLiteral("APPROVED");
}

// Needs a loaded or created document whose status is exactly DRAFT, so lines of an approved
// document cannot be deleted through confirmDeleteUsageLine().
bool ServicesTabExpenseNew::canEditProductUsage() const
{
    return m_o.access.canCreateUsage() && m_currentUsage &&
           usageStatusText() == QStringLiteral("DRAFT");
}

// Pending rows count as well as saved ones because approveProductUsage() saves them before it
// approves. With 0 saved and 2 pending rows approval is therefore offered.
bool ServicesTabExpenseNew::canApproveProductUsage() const
{
    return !isReadOnly() && m_o.access.canApproveUsage() && !m_saving && !isApproved() &&
           (savedCount() + pendingCount()) > 0;
}

// The returned pointer is owned by m_usageRows. Do not keep it across a co_await: the list may
// change meanwhile, so look the row up again by key or hold the shared_ptr.
UsageRow *ServicesTabExpenseNew::usageRow(int key) const
{
    for (const auto &row : m_usageRows)
        if (row->key == key) return row.get();
    return nullptr;
}

// Uses the same pending() test by which saveProductsUsage() picks the rows to post.
int ServicesTabExpenseNew::pendingCount() const
{
    int n = 0;
    for (const auto &row : m_usageRows)
        n += row->pending() ? 1 : 0;
    return n;
}

int ServicesTabExpenseNew::savedCount() const
{
    int n = 0;
    for (const auto &row : m_usageRows)
        n += row->saved ? 1 : 0;
    return n;
}

// Adds up saved and unsaved rows alike, so the figure follows the editor and not what the server
// holds.
Decimal ServicesTabExpenseNew::usageTotal() const
{
    Decimal total;
    for (const auto &row : m_usageRows)
        total += rowTotal(*row);
    return total;
}

bool ServicesTabExpenseNew::hasInvalidRows() const
{
    for (const auto &row : m_usageRows)
        if (rowInvalid(*row, m_o.requiresServiceItem)) return true;
    return false;
}

void ServicesTabExpenseNew::setPerformedAt(const QDateTime &at)
{
    m_performedAt = at;
    refreshProducts();
}

// The text field wins while it exists, since the user may have typed since the last copy into
// m_usageNote; the member serves when there is no field.
QString ServicesTabExpenseNew::usageNote() const
{
    return m_noteField ? m_noteField->text() : m_usageNote;
}

// Writes both places, so usageNote() gives the same answer whether or not the field has been
// built.
void ServicesTabExpenseNew::setUsageNote(const QString &text)
{
    m_usageNote = text;
    if (m_noteField) m_noteField->setText(text);
}

void ServicesTabExpenseNew::setSelectedWarehouse(std::optional<QJsonObject> warehouse)
{
    m_selectedWarehouse = std::move(warehouse);
    refreshProducts();
}

// Falls back step by step: the name, then the label when the name is empty, then a made-up text
// when the id is not in the list. Id 7 missing from m_categories gives "Category 7". No id gives
// an empty string.
QString ServicesTabExpenseNew::categoryName(std::optional<qint64> id) const
{
    if (!id) return {};
    for (const QJsonObject &c : m_categories) {
        if (service_records::intOf(c.value(QStringLiteral("id"))) != id) continue;
        const QString name = c.value(QStringLiteral("name")).toString();
        if (!name.isEmpty()) return name;
        return c.value(QStringLiteral("label")).toString();
    }
    return QStringLiteral("Category %1").arg(*id);
}

// Only creates the row; it appears in the document once appendUsageRow() adds it. The key is local
// to the editor and separate from lineId, so a row can be found before the server knows it.
std::shared_ptr<UsageRow> ServicesTabExpenseNew::newUsageRow()
{
    auto row = std::make_shared<UsageRow>();
    row->key = m_nextRowKey++;
    row->currency = m_baseCurrency;
    return row;
}

void ServicesTabExpenseNew::appendUsageRow(std::shared_ptr<UsageRow> row)
{
    // A null row, or one whose key is already in the list, is ignored, so appending the same row
    // twice has no effect.
    if (!row || usageRow(row->key)) return;
    m_usageRows << std::move(row);
    refreshProducts();
}

QString ServicesTabExpenseNew::baseMoneyText(Decimal value) const
{
    return services_expense_rules::moneyText(value, m_baseCurrency);
}

// Key 0 marks a row that has not been numbered yet; other keys are kept. This does not redraw, so
// the caller has to call refreshProducts() when it has finished its other changes.
void ServicesTabExpenseNew::replaceUsageRows(QList<std::shared_ptr<UsageRow>> rows)
{
    for (auto &row : rows)
        if (row->key == 0) row->key = m_nextRowKey++;
    m_usageRows = std::move(rows);
}

// ---- actions ----------------------------------------------------------------------------

QCoro::Task<> ServicesTabExpenseNew::pickUsageDate()
{
    if (isReadOnly() || m_saving) co_return;
    // The view can be destroyed while the dialog is open, so self is tested after the await before
    // any member is touched. The other coroutines here follow the same rule.
    QPointer self(this);
    const QDateTime before = m_performedAt;
    QCoro::Task<std::optional<QDate>> picking = showTilloraDatePicker(
        this, QDate(2020, 1, 1), before.date(), QDate::currentDate().addDays(365));
    const auto day = co_await std::move(picking);
    if (!self || !day) co_return;
    // Only the day comes from the picker. Hour and minute are carried over and the seconds drop to
    // zero: 14:37:52 becomes 14:37:00 on the chosen day.
    m_performedAt = QDateTime(*day, QTime(before.time().hour(), before.time().minute()));
    refreshProducts();
}

// Creates the document on the server and makes it the current one; lines are added later through
// saveProductsUsage(). The checks run before m_saving is set, so an early return leaves the editor
// unlocked.
QCoro::Task<> ServicesTabExpenseNew::createProductUsage()
{
    if (m_saving) co_return;
    if (!m_o.access.canCreateUsage()) {
        toast(QStringLiteral("Your account cannot create service product usage."),
              TilloraMessageType::info);
        co_return;
    }
    if (!m_o.businessId) {
        toast(QStringLiteral("Select Business first."), TilloraMessageType::warning);
        co_return;
    }
    if (!m_selectedWarehouse) {
        toast(QStringLiteral("Please select Store."), TilloraMessageType::warning);
        co_return;
    }
    if (m_o.expenseContext && !m_selectedCategoryId) {
        toast(QStringLiteral("Please select Expense Category."), TilloraMessageType::warning);
        co_return;
    }
    QPointer self(this);
    m_saving = true;
    // The note is copied now because both the search for an earlier document and the create call
    // read m_usageNote.
    m_usageNote = usageNote();
    refreshProducts();
    try {
        std::optional<QJsonObject> held;
        // An earlier create timed out, so its document may exist on the server. It is searched for
        // first, and adopted if found, to avoid creating a second one. If the search itself
        // throws, the flag stays set and the next try searches again.
        if (m_usageUnconfirmed) {
            QCoro::Task<std::optional<QJsonObject>> finding = findUnconfirmedUsage();
            held = co_await std::move(finding);
            if (!self) co_return;
            m_usageUnconfirmed = false;
        }
        QJsonObject usage;
        if (held) {
            usage = *held;
        } else {
            QCoro::Task<QJsonObject> creating = ServiceUsagesApi::create(
                *m_o.businessId, m_selectedCategoryId, m_usageNote, m_performedAt, svcContext());
            try {
                usage = co_await std::move(creating);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                // Only a timeout leaves the outcome open. Other failures are reported without
                // setting the flag, so the next try goes straight to a new create.
                if (self && HttpFailure::isTimeout(error)) m_usageUnconfirmed = true;
                throw;
            }
        }
        if (!self) co_return;
        m_currentUsage = usage;
        // Rows left from a previous document must not be posted into the new one.
        m_usageRows.clear();
        // The lock is released before the redraw so that the controls come up enabled. The lines
        // after the catch block do the same for a failed create.
        m_saving = false;
        refreshProducts();
        toast(QStringLiteral("Product expense created. Add items now."),
              TilloraMessageType::success);
        co_return;
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Create failed: ") + failureText(std::current_exception()),
              TilloraMessageType::error);
    }
    m_saving = false;
    refreshProducts();
}

// Reads the document back and returns the lines whose id no local row holds, lowest id first. If
// the rows hold 11 and 12 and the server has 15, 11, 12 and 14, the result is 14, 15. Lines
// without an id are left out, so callers can rely on one being present.
QCoro::Task<QList<QJsonObject>> ServicesTabExpenseNew::unclaimedLines(qint64 usageId)
{
    QPointer self(this);
    QCoro::Task<QJsonObject> reading = ServiceUsagesApi::read(usageId, svcContext());
    const QJsonObject usage = co_await std::move(reading);
    if (!self) co_return {};
    QSet<qint64> known;
    for (const auto &row : m_usageRows)
        if (row->lineId) known.insert(*row->lineId);
    QList<QJsonObject> unclaimed;
    for (const QJsonObject &line : service_records::linesOf(usage))
        if (const auto id = service_records::intOf(line.value(QStringLiteral("id")));
            id && !known.contains(*id))
            unclaimed << line;
    std::sort(unclaimed.begin(), unclaimed.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return service_records::intOf(a.value(QStringLiteral("id"))) <
               service_records::intOf(b.value(QStringLiteral("id")));
    });
    co_return unclaimed;
}

// Gives ids to rows that were saved but whose reply named none. Lines are posted one by one in
// list order, so the lowest unclaimed id goes to the first such row: with 14 and 15 unclaimed, the
// first gets 14 and the second 15. The result is false if the ids run out; a row left without one
// is later refused by update and delete.
QCoro::Task<bool> ServicesTabExpenseNew::takeMissingLineIds(qint64 usageId)
{
    QPointer self(this);
    QCoro::Task<QList<QJsonObject>> reading = unclaimedLines(usageId);
    const QList<QJsonObject> lines = co_await std::move(reading);
    if (!self) co_return false;
    QList<qint64> unclaimed;
    for (const QJsonObject &line : lines)
        unclaimed << *service_records::intOf(line.value(QStringLiteral("id")));
    bool all = true;
    for (const auto &row : m_usageRows) {
        if (!row->saved || row->lineId) continue;
        if (unclaimed.isEmpty()) {
            all = false;
            continue;
        }
        row->lineId = unclaimed.takeFirst();
    }
    co_return all;
}

// Looks for the document a timed-out create may have left behind and returns the first that fits.
// The caller must have checked businessId, which is dereferenced here.
QCoro::Task<std::optional<QJsonObject>> ServicesTabExpenseNew::findUnconfirmedUsage()
{
    QPointer self(this);
    const QDate day = m_performedAt.date();
    const QString note = m_usageNote.trimmed();
    const QString minute = m_performedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    QCoro::Task<QList<QJsonObject>> listing = ServiceUsagesApi::list(
        ServiceUsagesApi::productListQuery(*m_o.businessId, day, day), svcContext());
    const QList<QJsonObject> usages = co_await std::move(listing);
    if (!self) co_return std::nullopt;
    for (const QJsonObject &usage : usages) {
        // Both notes are trimmed, so spaces at the ends do not prevent a match.
        if (usage.value(QStringLiteral("note")).toString().trimmed() != note) continue;
        if (!usage.value(QStringLiteral("performed_at")).toString().startsWith(minute)) continue;
        // The lost create can only have left an empty document; one that already has lines belongs
        // to other work and must not be taken over.
        if (!service_records::linesOf(usage).isEmpty()) continue;
        co_return usage;
    }
    co_return std::nullopt;
}

// Settles rows whose post timed out by comparing them with server lines no row holds. A row that
// finds its line becomes saved and takes its id; one that does not is cleared for posting again.
// If the read throws, the flags are untouched and the next save repeats the check.
QCoro::Task<bool> ServicesTabExpenseNew::claimUnconfirmedLines(qint64 usageId)
{
    QPointer self(this);
    QCoro::Task<QList<QJsonObject>> reading = unclaimedLines(usageId);
    const QList<QJsonObject> lines = co_await std::move(reading);
    if (!self) co_return false;
    QList<UsageRow> unclaimed;
    for (const QJsonObject &line : lines)
        unclaimed << services_usage_rules::rowFromLine(line);
    const auto productOf = [](const UsageRow &row) {
        return row.product ? service_records::intOf(row.product->value(QStringLiteral("id")))
                           : std::nullopt;
    };
    bool any = false;
    for (const auto &row : m_usageRows) {
        if (!row->unconfirmed || row->saved) continue;
        // Cleared whether or not a match follows, because the server has now been asked.
        row->unconfirmed = false;
        // A line fits when product id and quantity are equal.
        const auto match = std::find_if(unclaimed.begin(), unclaimed.end(), [&](const UsageRow &h) {
            return productOf(h) == productOf(*row) &&
                   services_usage_rules::rowQty(h) == services_usage_rules::rowQty(*row);
        });
        if (match == unclaimed.end()) continue;
        row->saved = true;
        row->lineId = match->lineId;
        // A claimed line is taken out so it cannot serve two rows. With two unconfirmed rows of
        // product 5, quantity 2, and one such line on the server, the first row claims it and the
        // second is posted.
        unclaimed.erase(match);
        any = true;
    }
    co_return any;
}

// Posts the pending rows one after another and returns whether the document can be relied on as
// saved. Approval and the product picker both go through it. Rows that are already on the server
// are changed through updateSavedUsageLine() instead.
QCoro::Task<bool> ServicesTabExpenseNew::saveProductsUsage()
{
    if (!m_o.access.canCreateUsage()) {
        toast(QStringLiteral("Your account cannot edit service product usage."),
              TilloraMessageType::info);
        co_return false;
    }
    if (!m_o.businessId) {
        toast(QStringLiteral("Select Business first."), TilloraMessageType::warning);
        co_return false;
    }
    if (!m_currentUsage) {
        toast(QStringLiteral("Create the product expense first."), TilloraMessageType::info);
        co_return false;
    }
    if (!m_selectedWarehouse) {
        toast(QStringLiteral("Please select a Store."), TilloraMessageType::warning);
        co_return false;
    }
    // Holding shared pointers keeps the rows alive across the awaits even if m_usageRows is
    // replaced meanwhile.
    QList<std::shared_ptr<UsageRow>> pending;
    for (const auto &row : m_usageRows)
        if (row->pending()) pending << row;
    // With nothing to post the answer is true only if the document already has a saved line; an
    // empty document counts as not saved.
    if (pending.isEmpty()) co_return savedCount() > 0;
    const auto usageId = currentUsageId();
    if (!usageId) {
        toast(QStringLiteral("Product expense document is missing its ID."),
              TilloraMessageType::info);
        co_return false;
    }
    const auto storeId = service_records::intOf(m_selectedWarehouse->value(QStringLiteral("id")));
    if (!storeId) {
        toast(QStringLiteral("Store sax ma aha."), TilloraMessageType::warning);
        co_return false;
    }
    // All rows are checked before the first is sent, so an invalid third row does not leave the
    // first two posted.
    for (const auto &row : pending)
        if (const auto problem = pendingRowProblem(*row, m_o.requiresServiceItem)) {
            toast(*problem, TilloraMessageType::warning);
            co_return false;
        }
    if (m_saving) co_return false;
    QPointer self(this);
    m_saving = true;
    refreshProducts();
    bool missingIds = false;
    QString failure;
    try {
        // A line whose post got no answer is looked for on the server before it is sent again.
        if (std::any_of(pending.begin(), pending.end(),
                        [](const auto &row) { return row->unconfirmed; })) {
            QCoro::Task<bool> claiming = claimUnconfirmedLines(*usageId);
            co_await std::move(claiming);
            if (!self) co_return false;
        }
        for (const auto &row : pending) {
            // Skips rows that claimUnconfirmedLines() has just matched to a server line; posting
            // them would duplicate the line.
            if (row->saved) continue;
            QCoro::Task<QJsonObject> creating = ServiceUsagesApi::createLine(
                lineDraft(*row, *m_o.businessId, usageId, storeId, false), svcContext());
            QJsonObject created;
            try {
                created = co_await std::move(creating);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                // Marks this row so that the next save looks for it on the server first. The
                // rethrow ends the loop, leaving the later rows unsent.
                if (self && HttpFailure::isTimeout(error)) row->unconfirmed = true;
                throw;
            }
            if (!self) co_return false;
            // Set per row, right after its reply. If the second of three rows fails, the first
            // stays saved and the next call sends just the other two.
            row->saved = true;
            row->lineId = service_records::intOf(created.value(QStringLiteral("id")));
            missingIds = missingIds || !row->lineId;
        }
        // A reply that named no line id: the usage read back tells which lines are new.
        if (missingIds) {
            QCoro::Task<bool> taking = takeMissingLineIds(*usageId);
            co_await std::move(taking);
            if (!self) co_return false;
        }
        // Drops blank rows, meaning those neither saved nor filled in. This is reached only when
        // each post succeeded, so a failed save leaves the list as it was.
        QList<std::shared_ptr<UsageRow>> kept;
        for (const auto &row : m_usageRows)
            if (row->saved || row->hasInput()) kept << row;
        m_usageRows = kept;
    } catch (...) {
        if (!self) co_return false;
        failure = failureText(std::current_exception());
    }
    m_saving = false;
    refreshProducts();
    // The text doubles as the failure mark. It is examined here so that unlocking and redrawing
    // are shared by both outcomes.
    if (!failure.isEmpty()) {
        toast(QStringLiteral("Save failed: ") + failure, TilloraMessageType::error);
        co_return false;
    }
    co_return true;
}

// Sends the current values of a saved row and then takes over what the server returns. On false
// the row still holds the edited values; openUsageLineDialog() puts the old ones back from its
// snapshot.
QCoro::Task<bool> ServicesTabExpenseNew::updateSavedUsageLine(int key)
{
    if (!m_o.access.canCreateUsage()) {
        toast(QStringLiteral("Your account cannot edit service product usage."),
              TilloraMessageType::info);
        co_return false;
    }
    // Searches for the shared_ptr instead of using usageRow(), because the row has to outlive the
    // await.
    std::shared_ptr<UsageRow> row;
    for (const auto &r : m_usageRows)
        if (r->key == key) row = r;
    if (!row || !m_o.businessId) co_return false;
    if (!row->lineId) {
        toast(QStringLiteral("Line update failed: this line has no id from the server; "
                             "open the product expense again."),
              TilloraMessageType::error);
        co_return false;
    }
    QPointer self(this);
    m_saving = true;
    refreshProducts();
    // A missing store is passed on as empty here, whereas saveProductsUsage() refuses to post new
    // lines without one.
    const std::optional<qint64> store =
        m_selectedWarehouse
            ? service_records::intOf(m_selectedWarehouse->value(QStringLiteral("id")))
            : std::nullopt;
    bool ok = false;
    try {
        QCoro::Task<QJsonObject> updating = ServiceUsagesApi::updateLine(
            *row->lineId, lineDraft(*row, *m_o.businessId, currentUsageId(), store, true),
            svcContext());
        const QJsonObject updated = co_await std::move(updating);
        if (!self) co_return false;
        // The reply is copied field by field to keep what belongs to the editor: the key stays,
        // and so does the currency chosen in the dialog.
        const UsageRow read = rowFromLine(updated);
        row->product = read.product;
        row->service = read.service;
        row->qty = read.qty;
        row->unitCost = read.unitCost;
        row->note = read.note;
        // A reply without an id must not wipe the known one, or the line could no longer be
        // updated or deleted.
        if (read.lineId) row->lineId = read.lineId;
        row->saved = true;
        ok = true;
        toast(QStringLiteral("Line updated."), TilloraMessageType::success);
    } catch (...) {
        if (!self) co_return false;
        toast(QStringLiteral("Line update failed: ") + failureText(std::current_exception()),
              TilloraMessageType::error);
    }
    m_saving = false;
    refreshProducts();
    co_return ok;
}

// Asks first, then removes the line on the server if it was saved there, and only afterwards from
// the list. A failed request therefore leaves the row visible.
QCoro::Task<> ServicesTabExpenseNew::confirmDeleteUsageLine(int key)
{
    if (!canEditProductUsage()) {
        toast(QStringLiteral("Only draft product expense lines can be deleted."),
              TilloraMessageType::warning);
        co_return;
    }
    if (m_saving) co_return;
    UsageRow *found = usageRow(key);
    if (!found) co_return;
    QPointer self(this);
    const QString name = found->product ? found->product->value(QStringLiteral("name")).toString()
                                        : QStringLiteral("this line");
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Delete line?"),
        name + QStringLiteral(" will be removed from this draft."), QStringLiteral("Delete"), true);
    const bool confirmed = co_await std::move(asking);
    // The saving flag is tested a second time because another action may have started while the
    // question was open.
    if (!self || !confirmed || m_saving) co_return;
    // The pointer found before the question may be stale by now, so the row is looked up again by
    // key.
    UsageRow *row = usageRow(key);
    if (!row) co_return;
    // Without an id the server cannot be told which line to remove, and dropping just the local
    // row would hide a line that still exists there.
    if (row->saved && !row->lineId) {
        toast(QStringLiteral("Delete failed: this line has no id from the server; "
                             "open the product expense again."),
              TilloraMessageType::error);
        co_return;
    }
    m_saving = true;
    refreshProducts();
    try {
        // A row that was never saved has nothing on the server and is just taken off the list.
        if (row->saved) {
            QCoro::Task<> removing = ServiceUsagesApi::removeLine(*row->lineId, svcContext());
            co_await std::move(removing);
            if (!self) co_return;
        }
        // The index is searched after the await, when the list may have shifted. Keys are unique,
        // so the loop stops at the first hit, before the removal can upset the index.
        for (qsizetype i = 0; i < m_usageRows.size(); ++i)
            if (m_usageRows.at(i)->key == key) {
                m_usageRows.removeAt(i);
                break;
            }
        toast(QStringLiteral("Line deleted."), TilloraMessageType::success);
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Delete failed: ") + failureText(std::current_exception()),
              TilloraMessageType::error);
    }
    m_saving = false;
    refreshProducts();
}

// The code is trimmed and put in upper case, so " eur " becomes EUR. An empty code, or the one
// already set, changes nothing.
QCoro::Task<> ServicesTabExpenseNew::changeProductUsageLineCurrency(int key, QString code)
{
    const QString c = code.trimmed().toUpper();
    UsageRow *row = usageRow(key);
    if (!row || c.isEmpty() || c == row->currency || m_saving) co_return;
    QPointer self(this);
    // A foreign currency is accepted only once its rate has been fetched; on failure the row keeps
    // its old currency. The base currency needs no rate.
    if (c != m_baseCurrency) {
        try {
            QCoro::Task<UsdFxRate> fetching = fetchRate(c, false);
            co_await std::move(fetching);
        } catch (...) {
            if (self)
                toast(QStringLiteral("FX rate is required for %1.").arg(c),
                      TilloraMessageType::warning);
            co_return;
        }
        if (!self) co_return;
    }
    // Looked up again because the row may have been deleted while the rate was loading.
    if (UsageRow *again = usageRow(key)) again->currency = c;
    refreshProducts();
}

// Approves the current document, saving unsaved rows first if there are any. The checks go from
// permission to document to content, so the user sees the most basic obstacle first.
QCoro::Task<> ServicesTabExpenseNew::approveProductUsage()
{
    if (!m_o.access.canApproveUsage()) {
        toast(QStringLiteral("Your account cannot approve service product usage."),
              TilloraMessageType::info);
        co_return;
    }
    const auto id = currentUsageId();
    if (!id) {
        toast(QStringLiteral("Create product expense first."), TilloraMessageType::info);
        co_return;
    }
    if (isApproved()) {
        toast(QStringLiteral("Already approved."), TilloraMessageType::info);
        co_return;
    }
    // Counted before the question because the number decides its wording and whether a save must
    // come before the approval.
    const int pending = pendingCount();
    if (savedCount() + pending == 0) {
        toast(QStringLiteral("Add and save at least one item first."), TilloraMessageType::warning);
        co_return;
    }
    if (m_saving) co_return;
    QPointer self(this);
    const QString question =
        pending == 0 ? QStringLiteral("Products will be deducted from inventory. Approve this "
                                      "expense?")
                     : QStringLiteral("%1 item(s) have unsaved changes. Save them and approve "
                                      "this expense?")
                           .arg(pending);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Approve product expense?"), question, QStringLiteral("Approve"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
    // The save manages the lock itself and returns at once if m_saving is set, so the flag may be
    // raised only after it. If it fails, it has shown its own message and the approval stops here.
    if (pending > 0) {
        QCoro::Task<bool> saving = saveProductsUsage();
        const bool ok = co_await std::move(saving);
        if (!self || !ok) co_return;
    }
    m_saving = true;
    refreshProducts();
    try {
        QCoro::Task<QJsonObject> approving = ServiceUsagesApi::approve(*id, svcContext());
        const QJsonObject usage = co_await std::move(approving);
        if (!self) co_return;
        // The reply replaces the whole document, so isApproved() and the edit rules follow the
        // status the server reports.
        m_currentUsage = usage;
        toast(QStringLiteral("Product expense approved."), TilloraMessageType::success);
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Approve failed: ") + failureText(std::current_exception()),
              TilloraMessageType::error);
    }
    m_saving = false;
    refreshProducts();
}

// Opens an existing document when the editor was given a usage id; otherwise it does nothing.
// Local state is changed only after the read has succeeded, so a failed request leaves the rows,
// note and date as they were.
QCoro::Task<> ServicesTabExpenseNew::loadInitialProductUsage()
{
    if (!m_o.usageId) co_return;
    QPointer self(this);
    m_saving = true;
    refreshProducts();
    try {
        QCoro::Task<QJsonObject> reading = ServiceUsagesApi::read(*m_o.usageId, svcContext());
        const QJsonObject usage = co_await std::move(reading);
        if (!self) co_return;
        const QList<QJsonObject> lines = service_records::linesOf(usage);
        QList<std::shared_ptr<UsageRow>> rows;
        for (const QJsonObject &line : lines) {
            auto row = std::make_shared<UsageRow>(rowFromLine(line));
            // A line without a currency is taken to be in the base currency.
            if (row->currency.isEmpty()) row->currency = m_baseCurrency;
            rows << row;
        }
        // Also numbers the loaded rows, which the later lookups by key depend on.
        replaceUsageRows(std::move(rows));
        m_currentUsage = usage;
        m_selectedCategoryId = service_records::intOf(usage.value(QStringLiteral("category")));
        setUsageNote(usage.value(QStringLiteral("note")).toString());
        const QDateTime at = QDateTime::fromString(
            usage.value(QStringLiteral("performed_at")).toString(), Qt::ISODateWithMs);
        // A missing or unreadable date keeps the value already set.
        if (at.isValid()) m_performedAt = at.toLocalTime();
        // The store is taken from the lines. If they name none, the current choice stays.
        if (const auto store = storeOfLines(lines)) m_selectedWarehouse = store;
        // The category was set above without touching the selection box, which has to be filled
        // again to show it.
        refreshCategories();
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Load failed: ") + failureText(std::current_exception()),
              TilloraMessageType::error);
    }
    m_saving = false;
    refreshProducts();
}

// Does nothing when there is no Navigator or no page to return to.
void ServicesTabExpenseNew::leaveProductUsageEditor()
{
    if (Navigator *nav = Navigator::of(this); nav && nav->canPop()) nav->pop(true);
}

// The row is held by shared_ptr, so it survives the dialog and need not be in the list yet.
// Cancelling leaves its service unchanged.
QCoro::Task<> ServicesTabExpenseNew::pickServiceIntoRow(std::shared_ptr<UsageRow> row)
{
    if (!m_o.requiresServiceItem || !row) co_return;
    QPointer self(this);
    QCoro::Task<std::optional<QJsonObject>> choosing =
        chooseServiceItem(QStringLiteral("Pick service"), QStringLiteral("build_circle"),
                          QStringLiteral("  -  "), row->service);
    const std::optional<QJsonObject> item = co_await std::move(choosing);
    if (!self || !item) co_return;
    row->service = *item;
    refreshProducts();
}

// Lets the user pick an item for a row; a null row means a new one is made. With openEditor the
// line dialog follows, and an accepted line is saved to the server at once.
QCoro::Task<> ServicesTabExpenseNew::pickProductIntoRow(std::shared_ptr<UsageRow> row,
                                                        bool openEditor)
{
    if (!m_selectedWarehouse) {
        toast(QStringLiteral("Marka hore xulo Warehouse."), TilloraMessageType::warning);
        co_return;
    }
    const auto warehouse = service_records::intOf(m_selectedWarehouse->value(QStringLiteral("id")));
    if (!warehouse) {
        toast(QStringLiteral("Warehouse sax ma aha."), TilloraMessageType::warning);
        co_return;
    }
    QPointer self(this);
    PickItemsOptions options;
    options.warehouseId = *warehouse;
    options.productsOnly = !m_o.requiresServiceItem;
    options.businessId = m_o.businessId;
    options.currency = m_baseCurrency;
    options.backendPriceBase = m_baseCurrency;
    QCoro::Task<std::optional<QJsonObject>> picking = showPickProductDialog(this, options);
    const auto picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    // Recorded before row is filled in, since afterwards a new row looks like an existing one.
    const bool isNew = !row;
    if (isNew) row = newUsageRow();
    // The dialog can return a service or a product. A service is accepted only where the editor
    // works with service items, and it leaves the row's product untouched.
    if (const auto service = serviceFromPicked(*picked)) {
        if (!m_o.requiresServiceItem) {
            toast(QStringLiteral("Select a product for this expense."),
                  TilloraMessageType::warning);
            co_return;
        }
        row->service = service;
        refreshProducts();
    } else {
        const auto product = productFromPicked(*picked);
        if (!product) {
            toast(QStringLiteral("The selected item could not be resolved."),
                  TilloraMessageType::warning);
            co_return;
        }
        row->product = product;
        // The callback converts a price in another currency to base and rejects an unknown rate as
        // well as a result of zero or less. If no usable cost comes out, the row keeps the unit
        // cost it had.
        const auto cost = unitCostFromPicked(
            *picked, m_baseCurrency,
            [this](Decimal amount, const QString &code) -> std::optional<Decimal> {
                const auto base = nativeToBase(amount, code);
                if (!base || !base->isPositive()) return std::nullopt;
                return base;
            });
        if (cost) row->unitCost = cost->fixed(2);
    }
    if (!openEditor) {
        refreshProducts();
        co_return;
    }
    QCoro::Task<bool> editing = openUsageLineDialog(row, isNew);
    const bool applied = co_await std::move(editing);
    if (!self || !applied) co_return;
    // A new row joins the list only after the dialog was accepted, so cancelling leaves nothing
    // behind.
    if (isNew) appendUsageRow(row);
    // Posts each pending row of the document, not just this one.
    QCoro::Task<bool> saving = saveProductsUsage();
    co_await std::move(saving);
    if (self) refreshProducts();
}

// Edits a row in the dialog and returns whether the change was accepted and, for a saved row in
// edit mode, also stored on the server. In add mode the caller is responsible for adding and
// posting the row.
QCoro::Task<bool> ServicesTabExpenseNew::openUsageLineDialog(std::shared_ptr<UsageRow> row,
                                                             bool addMode)
{
    if (!row) co_return false;
    QPointer self(this);
    if (!m_currencySettingsLoaded) {
        QCoro::Task<> loading = loadCurrencySettings();
        co_await std::move(loading);
        if (!self) co_return false;
    }
    // Taken before the dialog gets the row, because cancelling or a failed update must bring these
    // values back.
    const UsageRowSnapshot snapshot = UsageRowSnapshot::of(*row);
    // The base currency goes in first, so it is offered even when the enabled list lacks it.
    QList<QJsonValue> values{m_baseCurrency};
    for (const QString &c : m_enabledCurrencies)
        values << c;
    const QStringList options = services_expense_rules::uniqueCurrencyCodes(values);
    QString currency = row->currency.trimmed().toUpper();
    // A currency that is not offered falls back to base, then to the first option. With base USD
    // and options USD and EUR, a row in KES opens in USD.
    if (!options.contains(currency))
        currency = options.contains(m_baseCurrency) ? m_baseCurrency : options.value(0);
    // The dialog should not open in a currency without a rate. If fetching one fails, it opens in
    // base instead.
    if (currency != m_baseCurrency && !knownRate(currency)) {
        try {
            QCoro::Task<UsdFxRate> fetching = fetchRate(currency, false);
            co_await std::move(fetching);
        } catch (...) {
            currency = m_baseCurrency;
        }
        if (!self) co_return false;
    }
    auto *dialog = new UsageLineDialog(this, row, addMode, options, currency);
    m_lineDialog = dialog;
    QString chosen = currency;
    // The currency is read when the dialog finishes, while it still exists. Capturing chosen by
    // reference works because it lives in this coroutine's frame, which stays suspended until the
    // dialog is done.
    DialogFinishedHook readCurrency = [&chosen](QDialog *d, int) {
        chosen = static_cast<UsageLineDialog *>(d)->editorCurrency();
    };
    QCoro::Task<int> showing = awaitDialog(dialog, std::move(readCurrency));
    const int code = co_await std::move(showing);
    if (!self) co_return false;
    const bool applied = code == QDialog::Accepted;
    if (applied) row->currency = chosen;
    // Only a row the server already has is updated here; an unsaved one stays pending for
    // saveProductsUsage().
    if (applied && !addMode && row->saved) {
        QCoro::Task<bool> updating = updateSavedUsageLine(row->key);
        const bool ok = co_await std::move(updating);
        if (!self) co_return false;
        if (!ok) {
            snapshot.restore(*row);
            refreshProducts();
            co_return false;
        }
    }
    // A cancelled new row needs no restoring, as it has not been added to the list.
    if (!applied && !addMode) snapshot.restore(*row);
    refreshProducts();
    co_return applied;
}

} // namespace mirvanto
