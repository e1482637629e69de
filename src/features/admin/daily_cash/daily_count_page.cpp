/*
 * Turns the text typed into the amount inputs into totals, a stored draft and at last an approval
 * that closes the cash session. Typing and leaving an input both end in recalcTotals(), which
 * reads all inputs again and keeps the per-currency totals, the counted sum and the missing rates
 * for the screen. buildPayload() takes amounts from the inputs and notes from m_notes, so neither
 * has a second copy to keep in step. saveDraft() and approve() are coroutines that share m_busy,
 * and approve() needs a successful silent save before it asks for confirmation. The page can be
 * deleted while a coroutine waits, so a QPointer is tested after a wait before members are used
 * again.
 */
#include "features/admin/daily_cash/daily_count_page.h"

#include "features/admin/daily_cash/daily_cash_ui.h"
#include "features/admin/daily_cash/daily_count_parts.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/models/daily_cash_session_choice.h"
#include "features/admin/daily_cash/session_choice_box.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace mirvanto {

using daily_count_ui::bucketIdOf;
using daily_count_ui::kBucketProperty;
using daily_count_ui::paintPill;
using daily_count_ui::pill;
using daily_count_ui::varianceArrow;
using daily_count_ui::varianceColor;

namespace {

using daily_cash_ui::label;

// A dialog card with a title, a body and a row of buttons.
using CountDialog = daily_cash_ui::TitledCard;

} // namespace

DailyCountPage::DailyCountPage(QWidget *parent)
    : QWidget(parent)
    , m_countDate(QDate::currentDate())
{
    setObjectName(QStringLiteral("dailyCountPage"));
    applyOperationsModuleTheme(this);
    buildScreen();
    QPointer self(this);
    // The zero timer starts the loading from the event loop, after the constructor has returned
    // and the caller has had the chance to connect signals and place the page.
    QTimer::singleShot(0, this, [self] {
        if (self) self->initFirst();
    });
}

DailyCountPage::~DailyCountPage() = default;

bool DailyCountPage::can(const QString &code) const
{
    return SalesAccessScope::of(this)->can(code);
}

// False while there is no count. The status is compared in upper case, so "approved" and
// "APPROVED" both match.
bool DailyCountPage::isApproved() const
{
    return m_count && lenient::toString(m_count->value(QStringLiteral("status"))).toUpper() ==
                          QStringLiteral("APPROVED");
}

// saveDraft() tests the same four conditions one by one, with a message for three of them, so a
// new condition belongs in both places.
bool DailyCountPage::canSaveDraft() const
{
    return can(QStringLiteral("dailycash.count.create")) && !isApproved() && !m_busy &&
           !m_settingsError;
}

bool DailyCountPage::canApprove() const
{
    return can(QStringLiteral("dailycash.count.approve")) && !isApproved() && !m_busy &&
           !m_settingsError;
}

void DailyCountPage::setLoading(bool loading)
{
    m_loading = loading;
    refresh();
}

void DailyCountPage::setBusy(bool busy)
{
    // Setting the value already held repaints but sends no signal. The repaint comes before the
    // signal, so a listener finds the page already in its new state.
    const bool changed = busy != m_busy;
    m_busy = busy;
    refresh();
    if (changed) Q_EMIT busyChanged(busy);
}

// ---- Figures ----------------------------------------------------------------------------

QString DailyCountPage::currencyOf(qint64 bucketId) const
{
    for (const QJsonObject &b : m_buckets) {
        if (bucketIdOf(b) == bucketId)
            return b.value(QStringLiteral("currency_kind")).toString().toUpper();
    }
    // An id without a bucket is treated as the base currency. A bucket that is found but names no
    // currency gives an empty code instead.
    return m_base;
}

// A symbol set by the business wins unless it is blank. The lookup uses the trimmed upper-case
// code, so the keys of m_symbols have to be upper-case as well.
QString DailyCountPage::symbol(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    const QString own = m_symbols.value(c).trimmed();
    return own.isEmpty() ? TilloraCurrencies::defaultSymbolFor(c) : own;
}

QString DailyCountPage::formatMoney(const QString &code, Decimal amount) const
{
    return symbol(code) + QLatin1Char(' ') + DailyCountFigures::formatForCcy(code, amount);
}

// Gives one entry per bucket, in bucket order. A bucket without an input, or with a text that does
// not read as a number, counts as zero, so an unfinished entry never stops the totals.
QList<DailyCountFigures::BucketAmount> DailyCountPage::amounts() const
{
    QList<DailyCountFigures::BucketAmount> out;
    for (const QJsonObject &b : m_buckets) {
        const qint64 id = bucketIdOf(b);
        const QLineEdit *input = m_amountInputs.value(id);
        out.append({b.value(QStringLiteral("currency_kind")).toString().toUpper(),
                    input ? DailyCountFigures::parseAmount(input->text()) : Decimal()});
    }
    return out;
}

// Recomputes from all inputs instead of adding a difference, so no error can build up over many
// edits. With USD as the base, 100.00 USD and 85,000 SLSH at 8,500 SLSH per USD give two
// per-currency totals and a counted sum of 100.00 + 85,000 / 8,500 = 110.00.
void DailyCountPage::recalcTotals()
{
    const auto t = DailyCountFigures::totals(amounts(), m_enabled, m_base, m_fxRates);
    m_currencyTotals = t.perCurrency;
    m_counted = t.counted;
    m_missingFx = t.missingFx;
    refresh();
}

// Looks at single buckets, where recalcTotals() looks at totals. Two accounts holding 50 and -50
// of one currency add up to zero and are not reported there, but the 50 still needs a rate here.
bool DailyCountPage::hasRequiredFx(bool showMessage)
{
    const QStringList missing =
        DailyCountFigures::missingFxForAmounts(amounts(), m_base, m_fxRates);
    if (missing.isEmpty()) return true;
    if (showMessage)
        showTilloraMessage(this,
                           QStringLiteral("FX rate missing: 1 ") + m_base + QStringLiteral(" = ") +
                               missing.join(QStringLiteral(", ")) +
                               QStringLiteral(". Please add the rate in FX settings."),
                           TilloraMessageType::warning);
    // Replaces the list left by recalcTotals(), so the screen names the currencies that stopped
    // the action. When nothing is missing the old list is left alone.
    m_missingFx = missing;
    refresh();
    return false;
}

// The body is the same for creating and updating a draft. saveDraft() builds it before waiting on
// the server, so what is typed during the request is not part of that record.
QJsonObject DailyCountPage::buildPayload() const
{
    QJsonObject body;
    body.insert(QStringLiteral("date"), m_countDate.toString(QStringLiteral("yyyy-MM-dd")));
    // Without a chosen session this is an explicit JSON null. saveDraft() refuses earlier in that
    // case, so a body it sends has a session id.
    body.insert(QStringLiteral("session"),
                m_selectedSessionId ? QJsonValue(*m_selectedSessionId) : QJsonValue());
    // The count records its rates as units per base unit, JSON numbers; a reverse quote is
    // turned into that form for the record only, never for the figures above.
    if (m_fxRates.contains(QStringLiteral("SLSH")))
        body.insert(
            QStringLiteral("fx_rate_slsh_per_usd"),
            m_fxRates.value(QStringLiteral("SLSH")).perBase().toJsonNumber(Decimal::kDecimals));
    QJsonObject used;
    for (auto it = m_fxRates.begin(); it != m_fxRates.end(); ++it) {
        // The rate is written as units per base unit: a reverse quote of 0.0125 base units per
        // unit becomes 1 / 0.0125 = 80. A zero or negative rate is left out of the map.
        if (it.value().isUsable())
            used.insert(it.key(), it.value().perBase().toJsonNumber(Decimal::kDecimals));
    }
    body.insert(QStringLiteral("fx_rates_used"), used);
    // Despite the key, the figure is in the base currency, whichever that is. It goes out as text
    // such as "1250.00", while the line amounts below are JSON numbers.
    body.insert(QStringLiteral("expected_usd"), DailyCountFigures::fmt2(m_expected));
    QJsonArray lines;
    // Each bucket gets a line, also with a zero amount and an empty note, so clearing an amount or
    // a note reaches the server as a change.
    for (const QJsonObject &b : m_buckets) {
        const qint64 id = bucketIdOf(b);
        const QLineEdit *input = m_amountInputs.value(id);
        QJsonObject line;
        line.insert(QStringLiteral("account"), id);
        line.insert(
            QStringLiteral("amount_native"),
            (input ? DailyCountFigures::parseAmount(input->text()) : Decimal()).toJsonNumber(2));
        line.insert(QStringLiteral("note"), m_notes.value(id));
        lines.append(line);
    }
    body.insert(QStringLiteral("lines"), lines);
    return body;
}

std::optional<QJsonObject> DailyCountPage::selectedSession() const
{
    if (!m_selectedSessionId) return std::nullopt;
    for (const QJsonObject &s : m_openSessions) {
        // Both sides are optionals and the selected one holds a value here, so a session whose id
        // cannot be read never matches.
        if (DailyCountFigures::asInt(s.value(QStringLiteral("id"))) == m_selectedSessionId)
            return s;
    }
    if (m_count && DailyCountFigures::asInt(m_count->value(QStringLiteral("session"))) ==
                       m_selectedSessionId) {
        // A session no longer open (its count approved): as it was last seen open, with the
        // count's word on its state; the count's fields alone when it was never seen.
        QJsonObject session = m_seenSessions.value(*m_selectedSessionId);
        session.insert(QStringLiteral("id"), *m_selectedSessionId);
        // Copies only values the count really has. A null session_shift_name, for example, leaves
        // the remembered shift_name in place instead of erasing it.
        const auto take = [&](const char *from, const char *to) {
            const QJsonValue v = m_count->value(QLatin1String(from));
            if (!v.isUndefined() && !v.isNull()) session.insert(QLatin1String(to), v);
        };
        take("session_status", "status");
        take("session_opened_at", "opened_at");
        take("session_shift_name", "shift_name");
        return session;
    }
    // A session is selected, but it is neither in the open list nor the one of the loaded count.
    // Callers have to cope with this: defaultCloseNote() falls back to a general title and
    // approve() leaves out the session block.
    return std::nullopt;
}

// The variance comes from m_counted as last recalculated: 96.50 counted against 100.00 expected
// reads as -3.50. approve() asks for this text after its silent save, so the note agrees with the
// figures in the dialog.
QString DailyCountPage::defaultCloseNote() const
{
    const auto session = selectedSession();
    const QString title =
        session ? DailyCountFigures::sessionTitle(*session) : QStringLiteral("Cash Session");
    return title + QStringLiteral(" (") + m_countDate.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(") closed from Daily Cash Count. Variance: ") +
           formatMoney(m_base, variance()) + QStringLiteral(" (") +
           DailyCountFigures::varianceLabel(variance()) + QStringLiteral(").");
}

// ---- Amount entry -----------------------------------------------------------------------

void DailyCountPage::formatAmountOnChange(qint64 bucketId)
{
    QLineEdit *input = m_amountInputs.value(bucketId);
    // m_formatting marks a text change made by the page itself. setText() emits textChanged, so
    // without the flag a change handler could come back in here from the middle of the replacement
    // below.
    if (m_formatting || !input) return;
    const QString text = input->text();
    const QString next = DailyCountFigures::formatEditingAmount(text, currencyOf(bucketId));
    if (next != text) {
        // The caret has to be worked out before setText(), which moves the cursor to the end.
        // Typing 9 into "1,234" behind the comma gives "1,9234" with two digits before the caret;
        // the text becomes "19,234" and the caret again has two digits before it.
        const int caret =
            DailyCountFigures::caretOffsetAfterAmountFormat(text, input->cursorPosition(), next);
        m_formatting = true;
        input->setText(next);
        input->setCursorPosition(qBound(0, caret, int(next.size())));
        m_formatting = false;
    }
    // Runs also when the grouping needed no correction, because the typed digit changed the amount
    // all the same.
    recalcTotals();
}

// Prepares an input for typing when it gets the focus. A zero amount is cleared, so the user does
// not type behind an old "0.00"; a text that does not read also counts as zero and is cleared.
void DailyCountPage::startAmountEdit(qint64 bucketId)
{
    QLineEdit *input = m_amountInputs.value(bucketId);
    if (!input) return;
    // The flag covers the whole method, so these changes are not taken for typing. No
    // recalculation is needed, as an emptied input still reads as zero.
    m_formatting = true;
    if (!DailyCountFigures::parseAmount(input->text()).isZero()) {
        const QString next =
            DailyCountFigures::formatEditingAmount(input->text(), currencyOf(bucketId), true);
        if (next != input->text()) input->setText(next);
        input->setCursorPosition(int(input->text().size()));
    } else {
        input->clear();
    }
    m_formatting = false;
}

// Brings the text into its final form by parsing and formatting it: "1250.5" becomes "1,250.50" in
// a currency with two decimals, and an empty input becomes a written zero.
void DailyCountPage::applyFormat(qint64 bucketId)
{
    QLineEdit *input = m_amountInputs.value(bucketId);
    if (!input) return;
    const QString next = DailyCountFigures::formatForCcy(
        currencyOf(bucketId), DailyCountFigures::parseAmount(input->text()));
    if (next != input->text()) {
        m_formatting = true;
        input->setText(next);
        input->setCursorPosition(int(next.size()));
        m_formatting = false;
    }
    // Must come after the text is replaced. In a currency without decimals "1234.50" turns into
    // "1,235", and the totals have to use the amount that now stands in the input.
    recalcTotals();
}

bool DailyCountPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only watched widgets that carry the bucket id as a property are amount inputs; events of
    // others pass through untouched.
    const QVariant id = watched->property(kBucketProperty);
    if (id.isValid()) {
        if (event->type() == QEvent::FocusIn) startAmountEdit(id.toLongLong());
        if (event->type() == QEvent::FocusOut) applyFormat(id.toLongLong());
    }
    // The focus events are not consumed: QWidget's filter returns false, so the input still
    // handles them itself after the text was adjusted.
    return QWidget::eventFilter(watched, event);
}

void DailyCountPage::setNoteText(qint64 bucketId, const QString &note)
{
    m_notes.insert(bucketId, note);
    refresh();
}

// The dialog has no cancel. Each keystroke is stored in m_notes at once, so the text stays however
// the dialog is closed, and the page is repainted a single time afterwards.
QCoro::Task<> DailyCountPage::editNote(qint64 bucketId)
{
    QPointer self(this);
    QString name;
    for (const QJsonObject &b : m_buckets) {
        if (bucketIdOf(b) == bucketId) name = lenient::toString(b.value(QStringLiteral("name")));
    }
    auto *dialog = new CountDialog(this, QStringLiteral("dailyCountNoteDialog"),
                                   QStringLiteral("Note optional - ") + name, 420);
    auto *field = new QPlainTextEdit(dialog->card());
    field->setObjectName(QStringLiteral("dailyCountNoteField"));
    field->setPlaceholderText(QStringLiteral("Write note (optional)..."));
    field->setPlainText(m_notes.value(bucketId));
    field->setFixedHeight(96);
    styleTilloraInput(field);
    dialog->column()->addWidget(field);
    QPointer<QPlainTextEdit> fieldGuard(field);
    connect(field, &QPlainTextEdit::textChanged, this, [this, bucketId, fieldGuard] {
        if (fieldGuard) m_notes.insert(bucketId, fieldGuard->toPlainText());
    });
    auto *close = new TilloraButton(
        QStringLiteral("Close"), [dialog] { dialog->accept(); }, TilloraButtonVariant::outline,
        QString(), dialog->card());
    close->setObjectName(QStringLiteral("dailyCountNoteClose"));
    dialog->column()->addWidget(close, 0, Qt::AlignRight);
    co_await awaitDialog(dialog);
    if (self) refresh();
}

// ---- Session picker, save and approval --------------------------------------------------

QCoro::Task<> DailyCountPage::ensureSessionSelected(bool refresh)
{
    QPointer self(this);
    if (m_pickerShown) co_return;
    // Set before the first wait, so a second call that arrives while the sessions load or the
    // picker is open returns at once instead of opening another picker.
    m_pickerShown = true;
    if (refresh || m_openSessions.isEmpty()) co_await loadOpenSessions();
    // Loading takes time, and by now the page may be gone or hidden. A picker must not open for a
    // page the user has left.
    if (!self || !isVisible()) co_return;
    if (m_openSessions.isEmpty()) {
        showTilloraMessage(this,
                           QStringLiteral("No open cash session found. Start a session first."),
                           TilloraMessageType::warning);
        co_return;
    }
    auto *dialog = new CountDialog(this, QStringLiteral("dailyCountSessionPicker"),
                                   QStringLiteral("Select Cash Session"), 460);
    dialog->setDismissible(false);
    dialog->column()->addWidget(label(QStringLiteral("Choose the open session for this count."), 13,
                                      400, module_kit::muted, dialog->card()));
    auto *combo = new SessionChoiceBox(dialog->card());
    combo->setObjectName(QStringLiteral("dailyCountSessionCombo"));
    // What tells two sessions of one shift and day apart comes first, where a narrow field
    // still shows it.
    for (const QJsonObject &s : m_openSessions) {
        const QString subtitle = DailyCountFigures::sessionSubtitle(s);
        const QString identity = DailyCashSessionChoice::identity(s);
        combo->addChoice(DailyCountFigures::sessionTitle(s) +
                             (identity.isEmpty() ? QString() : QStringLiteral("  —  ") + identity) +
                             (subtitle.isEmpty() ? QString() : QStringLiteral("  —  ") + subtitle),
                         DailyCountFigures::asInt(s.value(QStringLiteral("id"))).value_or(0));
    }
    const auto preferred = DailyCashSessionChoice::preferred(m_openSessions);
    // value_or() evaluates its argument even when a session is already selected, so preferred has
    // to hold a session here. The check for an empty list above has to stay in front of this.
    const qint64 start = m_selectedSessionId.value_or(
        DailyCountFigures::asInt(preferred->value(QStringLiteral("id"))).value_or(0));
    // findData() returns -1 for an id that is not in the list, such as a selected session that has
    // been closed since. The first entry is then chosen instead of none.
    combo->setCurrentIndex(qMax(0, combo->findData(start)));
    styleTilloraInput(combo);
    dialog->column()->addWidget(combo);
    auto *go = new TilloraButton(
        QStringLiteral("Continue"), [dialog] { dialog->accept(); }, TilloraButtonVariant::primary,
        QStringLiteral("chevron_right"), dialog->card());
    go->setObjectName(QStringLiteral("dailyCountSessionContinue"));
    dialog->column()->addWidget(go);
    // The choice is read through a callback and not after the wait, because the combo box belongs
    // to the dialog and goes away with it.
    auto readChoice = [combo](CountDialog *) { return combo->currentData().toLongLong(); };
    const auto chosen = co_await awaitDialogResult(dialog, readChoice);
    if (!self || !chosen) co_return;
    // The selection is set and shown before its count is loaded, so the page already names the new
    // session during the request.
    m_selectedSessionId = *chosen;
    this->refresh();
    co_await loadCountForSession(*chosen);
}

// True means the server took the draft and the reload after it ended with the page still alive; a
// refusal or failure gives false. With `silent` the messages are held back, so the caller has to
// go by the result.
QCoro::Task<bool> DailyCountPage::saveDraft(bool silent)
{
    QPointer self(this);
    auto warn = [&](const QString &text) {
        if (!silent) showTilloraMessage(this, text, TilloraMessageType::warning);
    };
    if (m_busy) co_return false;
    if (!can(QStringLiteral("dailycash.count.create"))) {
        warn(QStringLiteral("You do not have permission to create Daily Cash counts."));
        co_return false;
    }
    if (isApproved()) {
        warn(QStringLiteral("This count is already approved."));
        co_return false;
    }
    if (m_settingsError) {
        warn(QStringLiteral("The business currency settings are not loaded yet."));
        co_return false;
    }
    if (!m_selectedSessionId) {
        // The save does not carry on after the picker, even when a session was chosen: the picker
        // loads the count of that session, and saving it is a new decision of the user.
        warn(QStringLiteral("Select a cash session first."));
        co_await ensureSessionSelected(true);
        co_return false;
    }
    if (!hasRequiredFx(!silent)) co_return false;
    // All refusals lie above this line and need no cleanup. From here on, a way out with the page
    // still alive has to call setBusy(false), or saving and approving stay blocked.
    setBusy(true);
    const QJsonObject body = buildPayload();
    try {
        QJsonObject saved;
        // Without a count a new one is created; otherwise the known one is updated by its id.
        if (!m_count) {
            saved = co_await DailyCashApi::createCount(body);
        } else {
            const qint64 id =
                DailyCountFigures::asInt(m_count->value(QStringLiteral("id"))).value_or(0);
            saved = co_await DailyCashApi::updateCount(id, body);
        }
        if (!self) co_return false;
        // Stored before the reload, because the reply to a create brings the new id. If the reload
        // then fails, the next save still updates this count and does not create a second one.
        m_count = saved;
        if (!silent) showTilloraSuccess(this, QStringLiteral("Draft saved."));
        co_await loadCountForSession(*m_selectedSessionId);
        if (!self) co_return false;
    } catch (const std::exception &) {
        // A request can also fail after the page was deleted, so the check is needed on this path
        // too before any message or flag.
        if (!self) co_return false;
        if (!silent)
            showTilloraError(
                this, DailyCountFigures::extractErrorMessage(
                          std::current_exception(), QStringLiteral("Failed to save draft.")));
        setBusy(false);
        co_return false;
    }
    setBusy(false);
    co_return true;
}

// The approval request carries just the count id, the session id and the note, no amounts. The
// draft is therefore saved first, so that what the server approves is what the dialog shows.
QCoro::Task<> DailyCountPage::approve()
{
    QPointer self(this);
    if (m_busy) co_return;
    if (!can(QStringLiteral("dailycash.count.approve"))) {
        showTilloraMessage(
            this, QStringLiteral("You do not have permission to approve Daily Cash counts."),
            TilloraMessageType::warning);
        co_return;
    }
    if (isApproved()) {
        showTilloraMessage(this, QStringLiteral("Already approved."), TilloraMessageType::warning);
        co_return;
    }
    if (m_settingsError) {
        showTilloraMessage(this,
                           QStringLiteral("The business currency settings are not loaded yet."),
                           TilloraMessageType::warning);
        co_return;
    }
    if (!m_selectedSessionId) {
        showTilloraMessage(this, QStringLiteral("Select a cash session first."),
                           TilloraMessageType::warning);
        co_await ensureSessionSelected(true);
        co_return;
    }
    // Checked here with a message, although saveDraft() checks it again: the silent save would
    // stop at a missing rate without telling the user why.
    if (!hasRequiredFx(true)) co_return;
    // The approval holds the busy flag from the silent save to the end, so no second save or
    // approval can start in between.
    const bool saved = co_await saveDraft(true);
    // The count is needed below for its id, and the confirmation must not open over a page that
    // was hidden during the save.
    if (!self || !saved || !m_count || !isVisible()) co_return;
    setBusy(true);
    m_closeNote = defaultCloseNote();
    // Both texts are fixed after the save and its reload, so the dialog keeps one consistent pair
    // while it is open.
    const QString varianceText = formatMoney(m_base, variance());
    const QString varianceLabel = DailyCountFigures::varianceLabel(variance());

    auto *dialog = new CountDialog(this, QStringLiteral("dailyCountApproveDialog"),
                                   QStringLiteral("Approve Daily Count & Close Session"), 520);
    // Answered with its buttons only: the second press of a double press on Approve lands
    // beside it as it opens, and must not dismiss it.
    dialog->setClosesOnOutsidePress(false);
    // Without a known session the dialog leaves out this block and still shows the figures.
    if (const auto session = selectedSession()) {
        dialog->column()->addWidget(
            label(QStringLiteral("Cash Session:"), 13, 600, {}, dialog->card()));
        dialog->column()->addWidget(
            label(DailyCountFigures::sessionTitle(*session), 13, 400, {}, dialog->card()));
        // Which session this closes: two of one shift and day read alike without it.
        const QString identity = DailyCashSessionChoice::identity(*session);
        if (!identity.isEmpty()) {
            QLabel *which = label(identity, 12, 400, {}, dialog->card());
            which->setObjectName(QStringLiteral("dailyCountApproveSession"));
            which->setWordWrap(true);
            dialog->column()->addWidget(which);
        }
        const QString sub = DailyCountFigures::sessionSubtitle(*session);
        if (!sub.isEmpty())
            dialog->column()->addWidget(label(sub, 12, 400, module_kit::muted, dialog->card()));
    }
    dialog->column()->addWidget(label(QStringLiteral("Summary:"), 13, 600, {}, dialog->card()));
    auto addRow = [&](const QString &left, const QString &right) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(left, 12, 400, {}, dialog->card()));
        row->addStretch(1);
        row->addWidget(label(right, 12, 700, {}, dialog->card()));
        dialog->column()->addLayout(row);
    };
    for (const auto &[left, right] : expectedRows())
        addRow(left, right);
    addRow(m_base.isEmpty() ? QStringLiteral("Counted (Grand)")
                            : QStringLiteral("Counted (Grand ") + m_base + QStringLiteral(")"),
           formatMoney(m_base, m_counted));
    auto *varianceRow = new QHBoxLayout;
    varianceRow->addWidget(
        label(QStringLiteral("Variance (Counted - Expected)"), 12, 400, {}, dialog->card()));
    varianceRow->addStretch(1);
    auto *chip = pill(dialog->card(), QStringLiteral("dailyCountApproveVariance"));
    // The color is passed as a function that holds its own copy of the label, so it can be asked
    // for again without relying on the local variables here.
    paintPill(
        chip,
        varianceArrow(varianceLabel) + QLatin1Char(' ') + varianceText + QStringLiteral(" | ") +
            varianceLabel,
        [varianceLabel] { return varianceColor(varianceLabel); }, 0.12);
    varianceRow->addWidget(chip);
    dialog->column()->addLayout(varianceRow);
    dialog->column()->addWidget(
        label(QStringLiteral("Session Close Note (optional):"), 13, 600, {}, dialog->card()));
    auto *note = new QPlainTextEdit(dialog->card());
    note->setObjectName(QStringLiteral("dailyCountCloseNote"));
    note->setPlaceholderText(QStringLiteral("Optional closing note"));
    note->setPlainText(m_closeNote);
    note->setFixedHeight(80);
    styleTilloraInput(note);
    dialog->column()->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [dialog] { dialog->reject(); }, TilloraButtonVariant::outline,
        QString(), dialog->card());
    cancel->setObjectName(QStringLiteral("dailyCountApproveCancel"));
    auto *ok = new TilloraButton(
        QStringLiteral("Approve"), [dialog] { dialog->accept(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), dialog->card());
    ok->setObjectName(QStringLiteral("dailyCountApproveConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    dialog->column()->addLayout(buttons);
    // Read through the callback, as the note field is a child of the dialog and does not outlive
    // it.
    auto readNote = [note](CountDialog *) { return note->toPlainText(); };
    const auto answer = co_await awaitDialogResult(dialog, readNote);
    if (!self) co_return;
    // No answer means the user backed out. The draft saved above stays on the server unapproved,
    // and the busy flag is released so that editing and saving can go on.
    if (!answer) {
        setBusy(false);
        co_return;
    }
    m_closeNote = *answer;
    try {
        const qint64 countId =
            DailyCountFigures::asInt(m_count->value(QStringLiteral("id"))).value_or(0);
        co_await DailyCashApi::approveCount(countId, *m_selectedSessionId, m_closeNote);
        if (!self) co_return;
        showTilloraSuccess(this, QStringLiteral("Approved successfully."));
        // The count is reloaded before the session list. Once the closed session has dropped out
        // of that list, selectedSession() builds it from m_count, which by then should carry the
        // new state.
        co_await loadCountForSession(*m_selectedSessionId);
        if (!self) co_return;
        co_await loadOpenSessions();
        if (!self) co_return;
    } catch (const std::exception &) {
        if (!self) co_return;
        showTilloraError(this, DailyCountFigures::extractErrorMessage(
                                   std::current_exception(), QStringLiteral("Approve failed.")));
    }
    // Reached after success and after a reported failure alike, so a failed approval can be tried
    // again.
    setBusy(false);
}

} // namespace mirvanto
