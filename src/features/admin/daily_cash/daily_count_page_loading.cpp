/*
 * Fetches what the daily count page needs and puts it into the page's members: currency settings,
 * countable accounts, open sessions, the saved count of a session, exchange rates and the expected
 * amount. initFirst runs the start-up chain, and settings must arrive first because the account
 * filter and the rate lookups read m_base and m_enabled. loadCountForSession runs the chain for
 * one session: find a count, fill the inputs, fetch rates, fetch the expected amount, then total.
 * Each load is a coroutine on the page, so after a wait it tests a QPointer before touching
 * members. Loads that can overlap also take a ticket, and a reply whose ticket is no longer
 * current is dropped.
 */
#include "features/admin/daily_cash/daily_count_page.h"

#include "features/admin/daily_cash/daily_cash_ui.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/models/daily_cash_session_choice.h"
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

#include <QJsonArray>
#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace mirvanto {

// ---- Loading ----------------------------------------------------------------------------

QCoro::Task<> DailyCountPage::initFirst()
{
    // The page can be destroyed while a request is pending. The QPointer lives in the coroutine
    // frame and turns null then, so it is tested after each co_await before any member is used.
    QPointer self(this);
    m_settingsError.reset();
    setLoading(true);
    try {
        co_await loadCurrencySettings();
        if (!self) co_return;
        // loadCurrencySettings reports failure through m_settingsError instead of throwing. With
        // that set, accounts and sessions are not requested, since both would rest on unknown
        // currencies.
        if (!m_settingsError) {
            co_await loadBuckets();
            if (!self) co_return;
            co_await loadOpenSessions();
            if (!self) co_return;
        }
    } catch (const std::exception &) {
        if (!self) co_return;
    }
    // Reached on success, on a settings error and when loadBuckets throws, so the loading panel
    // does not stay up after a failure.
    setLoading(false);
    // Session selection starts only when the settings are known and the page is on screen.
    if (!m_settingsError && isVisible()) co_await ensureSessionSelected(false);
}

QCoro::Task<> DailyCountPage::loadCurrencySettings()
{
    QPointer self(this);
    try {
        const QJsonValue body = co_await DailyCashApi::businessSettings();
        if (!self) co_return;
        // A reply that is not an object is read as an empty one, so the values come from whatever
        // fromMap gives for an empty map.
        const auto settings = TilloraBusinessCurrencySettings::fromMap(
            body.isObject() ? body.toObject() : QJsonObject());
        m_base = settings.baseCurrency;
        m_enabled = settings.enabledCurrencies;
        // Cleared here so that symbols from an earlier load do not linger. loadBuckets later only
        // adds to this map or overwrites entries in it.
        m_symbols.clear();
        for (auto it = settings.currencySymbols.begin(); it != settings.currencySymbols.end(); ++it)
            m_symbols.insert(it.key(), it.value());
        m_settingsError.reset();
    } catch (const std::exception &) {
        if (!self) co_return;
        // Without the business's currencies the base, the buckets and every conversion would
        // be guessed: the page says so and waits for a retry instead.
        m_settingsError = DailyCountFigures::extractErrorMessage(
            std::current_exception(),
            QStringLiteral("Could not load the business currency settings."));
    }
}

// Reduces the server's account rows to those that can be counted and fixes their display order. A
// row stays if it is not explicitly inactive, its currency is enabled and its type is one of the
// three listed, compared in upper case.
QList<QJsonObject> DailyCountPage::countableBuckets(const QList<QJsonObject> &rows,
                                                    const QStringList &enabled)
{
    static const QStringList types{QStringLiteral("CASH_DRAWER"), QStringLiteral("MOBILE_MONEY"),
                                   QStringLiteral("BANK")};
    QList<QJsonObject> kept;
    // Taken by value because the two inserts below change the row; the caller's list stays as it
    // was.
    for (QJsonObject row : rows) {
        const QString currency = TilloraMoneyAccounts::currencyCode(row);
        row.insert(QStringLiteral("currency_kind"), currency);
        // Overwrites any account_number with the code. If the row has no code, the inserted value
        // is undefined, and QJsonObject then removes the key.
        row.insert(QStringLiteral("account_number"), row.value(QStringLiteral("code")));
        const QJsonValue active = row.value(QStringLiteral("is_active"));
        // Only a boolean false drops the row. A missing is_active, or one of another type, keeps
        // it.
        if (active.isBool() && !active.toBool()) continue;
        if (!enabled.contains(currency)) continue;
        if (!types.contains(lenient::toString(row.value(QStringLiteral("type"))).toUpper()))
            continue;
        kept.append(row);
    }
    // Orders by position in the enabled list, then type, then name. With USD and EUR enabled in
    // that order, a USD BANK row comes before a USD CASH_DRAWER row, and both before a EUR BANK
    // row. The filter above has already dropped currencies outside the list, so indexOf cannot
    // return -1 here. Rows equal on all three keep the server's order.
    std::stable_sort(kept.begin(), kept.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        const auto ia = enabled.indexOf(a.value(QStringLiteral("currency_kind")).toString());
        const auto ib = enabled.indexOf(b.value(QStringLiteral("currency_kind")).toString());
        if (ia != ib) return ia < ib;
        const QString ta = lenient::toString(a.value(QStringLiteral("type")));
        const QString tb = lenient::toString(b.value(QStringLiteral("type")));
        if (ta != tb) return ta < tb;
        return lenient::toString(a.value(QStringLiteral("name"))) <
               lenient::toString(b.value(QStringLiteral("name")));
    });
    return kept;
}

QCoro::Task<> DailyCountPage::loadBuckets()
{
    QPointer self(this);
    const QJsonValue body = co_await DailyCashApi::countableAccounts();
    if (!self) co_return;
    if (body.isObject()) {
        // A page object may carry the business's currencies beside its rows; only currencies
        // it really names replace the ones in force.
        const QJsonObject o = body.toObject();
        if (o.contains(QStringLiteral("base_currency")) ||
            o.contains(QStringLiteral("enabled_currencies"))) {
            const auto settings = TilloraBusinessCurrencySettings::fromMap(o);
            m_base = settings.baseCurrency;
            m_enabled = settings.enabledCurrencies;
            for (auto it = settings.currencySymbols.begin(); it != settings.currencySymbols.end();
                 ++it)
                m_symbols.insert(it.key(), it.value());
        }
    }
    // Must follow the currency update above, because the filter and the sort both use m_enabled.
    m_buckets = countableBuckets(
        lenient::objectsOf(lenient::listOf(body, lenient::PageRows::ResultsOnly)), m_enabled);
    // The inputs have to exist for the new accounts before the totals are worked out again.
    rebuildAccounts();
    recalcTotals();
}

// Refreshes the list of open sessions and settles which one is selected. The current selection
// survives if it is still listed, or if the count being edited belongs to it; otherwise
// DailyCashSessionChoice picks one, or none.
QCoro::Task<> DailyCountPage::loadOpenSessions()
{
    QPointer self(this);
    // Read before the request, so the comparison below uses the count held when the load began.
    const auto countSession =
        m_count ? DailyCountFigures::asInt(m_count->value(QStringLiteral("session")))
                : std::nullopt;
    try {
        const QJsonValue body = co_await DailyCashApi::openSessionsReply();
        if (!self) co_return;
        m_openSessions = DailyCashApi::sessionRows(body);
        // m_seenSessions is added to and not cleared here, so a session that has left the open
        // list can still be found by its id.
        for (const QJsonObject &s : std::as_const(m_openSessions)) {
            if (const auto id = DailyCountFigures::asInt(s.value(QStringLiteral("id"))))
                m_seenSessions.insert(*id, s);
        }
        bool keep = false;
        for (const QJsonObject &s : m_openSessions)
            keep = keep ||
                   DailyCountFigures::asInt(s.value(QStringLiteral("id"))) == m_selectedSessionId;
        // Two empty optionals compare equal, so a row without a usable id would match an empty
        // selection. This line rules that case out.
        keep = keep && m_selectedSessionId.has_value();
        // Example: session 7 is selected but the server lists only 9. If the count on the page
        // belongs to 7, the selection stays at 7; if not, the preferred open session replaces it.
        if (!keep && !(m_selectedSessionId && countSession == m_selectedSessionId)) {
            // The session of this branch (and of this user, where the rows say), never simply
            // the first the server lists: that may be another branch's.
            const auto preferred = DailyCashSessionChoice::preferred(m_openSessions);
            m_selectedSessionId =
                preferred ? DailyCountFigures::asInt(preferred->value(QStringLiteral("id")))
                          : std::nullopt;
        }
    } catch (const std::exception &) {
        if (!self) co_return;
        // A failed request leaves no sessions to choose from. The selection is kept only when the
        // held count belongs to it.
        m_openSessions.clear();
        if (!(m_selectedSessionId && countSession == m_selectedSessionId))
            m_selectedSessionId.reset();
    }
    refresh();
}

// Returns the editor to an empty count: zero in each input, blank notes, no expected amount. It
// drops m_count, so a caller that still needs the count must copy it first.
void DailyCountPage::resetCountUi()
{
    m_count.reset();
    m_expected = Decimal();
    m_summary.reset();
    for (auto it = m_amountInputs.begin(); it != m_amountInputs.end(); ++it) {
        m_notes.insert(it.key(), QString());
        // Marks the text change as made by the page rather than typed by the user. The flag is
        // lowered straight after, so it covers just this setText.
        m_formatting = true;
        it.value()->setText(DailyCountFigures::formatForCcy(currencyOf(it.key()), Decimal()));
        m_formatting = false;
    }
    recalcTotals();
}

// Copies the lines of m_count into the amount inputs and notes. Accounts without a line keep what
// they had, which is why resetCountUi runs earlier in loadCountForSession.
void DailyCountPage::applyLines()
{
    const QJsonArray lines =
        m_count ? m_count->value(QStringLiteral("lines")).toArray() : QJsonArray();
    // No count, or a count without lines, leaves the inputs untouched.
    if (lines.isEmpty()) return;
    for (const QJsonObject &line : lenient::objectsOf(lines)) {
        // The account as an id, a numeric text or an object with an id.
        std::optional<qint64> id = lenient::toInt64OrNull(line.value(QStringLiteral("account_id")));
        const QJsonValue account = line.value(QStringLiteral("account"));
        if (!id) id = lenient::toInt64OrNull(account);
        if (!id && account.isObject())
            id = lenient::toInt64OrNull(account.toObject().value(QStringLiteral("id")));
        // A line that names no account cannot be placed, so it is skipped and the rest go on.
        if (!id) continue;
        const QString currency = currencyOf(*id);
        const Decimal amount = DailyCountFigures::parseAmount(
            lenient::textForm(line.value(QStringLiteral("amount_native")), QStringLiteral("0")));
        // Lines for accounts that have no input, such as one whose currency is no longer enabled,
        // are passed over together with their notes.
        if (QLineEdit *input = m_amountInputs.value(*id)) {
            m_formatting = true;
            input->setText(DailyCountFigures::formatForCcy(currency, amount));
            m_formatting = false;
            m_notes.insert(*id, lenient::textForm(line.value(QStringLiteral("note"))));
        }
    }
}

// Finds the count for a session and fills the page from it. Lookup goes from narrow to wide: by
// session_id, by session, then by date; the held count is the last resort. Expected value and
// session details come from m_selectedSessionId and selectedSession(), so the selection should
// already match sessionId when this is called.
QCoro::Task<> DailyCountPage::loadCountForSession(qint64 sessionId)
{
    QPointer self(this);
    const int ticket = m_sessionLoads.next();
    // A count this editor already holds for the session (a save just made it) stays when the
    // server's lists do not show it, so the next save updates it instead of making a second one.
    std::optional<QJsonObject> held;
    if (m_count &&
        DailyCountFigures::asInt(m_count->value(QStringLiteral("session"))) == sessionId &&
        DailyCountFigures::asInt(m_count->value(QStringLiteral("id"))))
        held = m_count;
    // Comes after the copy into held, because it resets m_count. The refresh shows the cleared
    // editor while the requests run.
    resetCountUi();
    refresh();
    if (const auto session = selectedSession()) {
        if (const auto day =
                DailyCountFigures::openingDay(session->value(QStringLiteral("opened_at"))))
            m_countDate = *day;
    }
    const QString id = QString::number(sessionId);
    QList<QJsonObject> counts;
    bool failed = false;
    try {
        counts = co_await DailyCashApi::counts(QStringLiteral("session_id"), id);
        if (counts.isEmpty()) counts = co_await DailyCashApi::counts(QStringLiteral("session"), id);
    } catch (const std::exception &) {
        failed = true;
    }
    // Also stops a load that was overtaken by a later session change, so its counts do not land in
    // the newer session's editor.
    if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
    if (failed) {
        // The first try may have thrown before the second parameter name was asked for, so that
        // form gets a request of its own.
        try {
            counts = co_await DailyCashApi::counts(QStringLiteral("session"), id);
        } catch (const std::exception &) {
            counts.clear();
        }
        if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
    }
    if (counts.isEmpty()) {
        try {
            const auto byDate = co_await DailyCashApi::counts(
                QStringLiteral("date"), m_countDate.toString(QStringLiteral("yyyy-MM-dd")));
            for (const QJsonObject &c : byDate) {
                // A draft with no session is accepted as a candidate for this one. isNull is true
                // for an explicit null only, so a row that lacks the key does not qualify this
                // way.
                const QJsonValue s = c.value(QStringLiteral("session"));
                if (DailyCountFigures::asInt(s) == sessionId ||
                    (s.isNull() && lenient::toString(c.value(QStringLiteral("status"))).toUpper() ==
                                       QStringLiteral("DRAFT")))
                    counts.append(c);
            }
        } catch (const std::exception &) {
            counts.clear();
        }
        if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
    }
    m_count = DailyCountFigures::pickBestCount(counts);
    if (!m_count) m_count = held;
    // Shows the expected amount stored with the count until loadExpectedValue brings the server's
    // current figure.
    if (m_count) {
        if (const auto e =
                DailyCountFigures::amountOrNull(m_count->value(QStringLiteral("expected_usd"))))
            m_expected = *e;
    }
    applyLines();
    co_await loadLatestFxForDate();
    if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
    co_await loadExpectedValue();
    if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
    // Last, because the totals depend on the amounts from applyLines and the rates loaded since.
    recalcTotals();
}

QCoro::Task<> DailyCountPage::loadExpectedValue()
{
    QPointer self(this);
    // The newest call wins: an older, slower reply never replaces what a newer one set.
    const int ticket = m_expectedLoads.next();
    if (!m_selectedSessionId) {
        m_expected = Decimal();
        m_summary.reset();
        refresh();
        co_return;
    }
    try {
        const QJsonValue reply = co_await DailyCashApi::expectedPreview(*m_selectedSessionId);
        if (!self || !m_expectedLoads.isCurrent(ticket)) co_return;
        const QJsonObject top = reply.toObject();
        QJsonObject summary;
        // The figures come either in a nested summary object or flat at the top level. The flat
        // form is copied into the same shape, so expectedRows reads only one layout.
        if (top.value(QStringLiteral("summary")).isObject()) {
            summary = top.value(QStringLiteral("summary")).toObject();
        } else {
            for (const char *key :
                 {"opening_expected_usd", "customer_payment_count", "invoice_paid_usd",
                  "invoice_payment_count", "sales_returns_usd", "sales_return_count",
                  "net_expected_usd", "expected_usd"})
                summary.insert(QLatin1String(key), top.value(QLatin1String(key)));
            QJsonValue debt = top.value(QStringLiteral("customer_debt_payments_usd"));
            // customer_payments_usd stands in when the more specific field is absent or null.
            if (debt.isUndefined() || debt.isNull())
                debt = top.value(QStringLiteral("customer_payments_usd"));
            summary.insert(QStringLiteral("customer_debt_payments_usd"), debt);
        }
        QJsonValue expected = summary.value(QStringLiteral("expected_usd"));
        if (expected.isUndefined() || expected.isNull())
            expected = top.value(QStringLiteral("expected_usd"));
        m_expected = DailyCountFigures::amountOf(expected);
        m_summary = summary;
    } catch (const std::exception &) {
        if (!self || !m_expectedLoads.isCurrent(ticket)) co_return;
        // Without a preview the page falls back to the figure saved with the count, or zero. The
        // empty m_summary makes expectedRows show a single line instead of a breakdown.
        m_expected =
            m_count ? DailyCountFigures::amountOf(m_count->value(QStringLiteral("expected_usd")))
                    : Decimal();
        m_summary.reset();
    }
    refresh();
}

// Looks for a rate in four steps: direct as of the date, reverse as of the date, direct without a
// date, reverse without a date. The first hit wins, and its label says which step found it. With
// base USD, 0.8 EUR per USD turns 40 EUR into 40 / 0.8 = 50 USD; the reverse quote 1.25 gives 40 *
// 1.25 = 50 USD.
QCoro::Task<std::optional<std::pair<DailyCountFigures::Rate, QString>>>
DailyCountPage::fetchBaseQuoteRate(QString code, QString asOf)
{
    using Rate = DailyCountFigures::Rate;
    constexpr auto direct = Decimal::RateDirection::Divide;
    // A reverse quote (base units per unit of the currency) converts by multiplying.
    constexpr auto reverse = Decimal::RateDirection::Multiply;
    // Copied before the first wait. The steps below use only locals and parameters, so they do not
    // read the page after a suspension.
    const QString base = m_base;
    if (auto r = co_await DailyCashApi::readRate(base, code, asOf))
        co_return std::make_pair(Rate{*r, direct}, QStringLiteral("direct"));
    if (auto r = co_await DailyCashApi::readRate(code, base, asOf))
        co_return std::make_pair(Rate{*r, reverse}, QStringLiteral("inverse"));
    if (auto r = co_await DailyCashApi::readRate(base, code, std::nullopt))
        co_return std::make_pair(Rate{*r, direct}, QStringLiteral("latest"));
    if (auto r = co_await DailyCashApi::readRate(code, base, std::nullopt))
        co_return std::make_pair(Rate{*r, reverse}, QStringLiteral("inverse_latest"));
    co_return std::nullopt;
}

QCoro::Task<> DailyCountPage::loadLatestFxForDate()
{
    QPointer self(this);
    const int ticket = m_fxLoads.next();
    // The last second of the count date: 5 March 2024 becomes 2024-03-05T23:59:59.000.
    const QString asOf = QDateTime(m_countDate, QTime(23, 59, 59)).toString(Qt::ISODateWithMs);
    DailyCountFigures::Rates rates;
    QHash<QString, QString> sources;
    // Rates saved with the count come first, and a currency found here is not looked up again.
    // Reopening a count therefore shows the rates it was made with.
    if (m_count) {
        const QString source =
            isApproved() ? QStringLiteral("count.approved") : QStringLiteral("count.draft");
        const QJsonObject stored = m_count->value(QStringLiteral("fx_rates_used")).toObject();
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            const QString code = it.key().trimmed().toUpper();
            const Decimal rate = lenient::toDecimal(it.value());
            // Blank codes and rates that are zero, negative or unreadable are ignored, so the
            // currency can still be looked up below.
            if (code.isEmpty() || !rate.isPositive()) continue;
            rates.insert(code, {rate});
            sources.insert(code, source);
        }
        QJsonValue legacy = m_count->value(QStringLiteral("fx_rate_slsh_per_usd"));
        if (legacy.isNull() || legacy.isUndefined())
            legacy = m_count->value(QStringLiteral("fx_rate_used"));
        const Decimal legacyRate = lenient::toDecimal(legacy);
        // The older single-rate fields apply only with USD as base, and only if fx_rates_used gave
        // no rate for this currency.
        if (m_base == QStringLiteral("USD") && legacyRate.isPositive() &&
            !rates.contains(QStringLiteral("SLSH"))) {
            rates.insert(QStringLiteral("SLSH"), {legacyRate});
            sources.insert(QStringLiteral("SLSH"), QStringLiteral("count.legacy"));
        }
    }
    QStringList wanted;
    for (const QString &code : m_enabled) {
        if (code != m_base && !rates.contains(code)) wanted.append(code);
    }
    // A QCoro task starts running when it is called, so the lookups overlap and are then awaited
    // in the order of wanted.
    std::vector<QCoro::Task<std::optional<std::pair<DailyCountFigures::Rate, QString>>>> lookups;
    for (const QString &code : wanted)
        lookups.push_back(fetchBaseQuoteRate(code, asOf));
    for (int i = 0; i < wanted.size(); ++i) {
        const auto found = co_await std::move(lookups[i]);
        if (!self || !m_fxLoads.isCurrent(ticket)) co_return;
        if (found) {
            rates.insert(wanted[i], found->first);
            sources.insert(wanted[i], found->second);
        }
    }
    // Assigned together at the end, so an overtaken run leaves the previous rates and sources
    // untouched. A currency without any rate is simply missing from both maps.
    m_fxRates = rates;
    m_fxSources = sources;
    refresh();
}

} // namespace mirvanto
