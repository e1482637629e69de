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

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace mirvanto {

namespace {

using daily_cash_ui::label;

constexpr int kNarrowWidth = 700;
// Below this the wide form keeps its two columns with the accounts' compact rows.
constexpr int kFullRowsWidth = 960;
const char *kBucketProperty = "bucketId";

QLabel *pill(QWidget *parent, const QString &name)
{
    auto *l = label(QString(), 12, 600, {}, parent);
    l->setObjectName(name);
    return l;
}

void paintPill(QLabel *l, const QString &text, const QColor &color, double alpha)
{
    QColor bg = color;
    bg.setAlphaF(alpha);
    l->setText(text);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; "
                                    "padding: 3px 10px; border: none;")
                         .arg(daily_cash_ui::css(color), daily_cash_ui::css(bg)));
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            delete inner; // the item is the layout itself
            continue;
        }
        if (QWidget *w = item->widget()) {
            // Later, as the widget may be the sender of the signal being handled.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

qint64 bucketIdOf(const QJsonObject &bucket)
{
    return DailyCountFigures::asInt(bucket.value(QStringLiteral("id"))).value_or(0);
}

QColor varianceColor(const QString &label)
{
    const MirvantoSemantic &s = ThemeController::semantic();
    if (label == QStringLiteral("Over")) return s.success;
    if (label == QStringLiteral("Short")) return s.danger;
    return OperationsThemeColors::operationsMuted();
}

QString varianceArrow(const QString &label)
{
    if (label == QStringLiteral("Over")) return QString(QChar(0x2197));
    if (label == QStringLiteral("Short")) return QString(QChar(0x2198));
    return QString(QChar(0x2014));
}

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
    QTimer::singleShot(0, this, [self] {
        if (self) self->initFirst();
    });
}

DailyCountPage::~DailyCountPage() = default;

bool DailyCountPage::can(const QString &code) const
{
    return SalesAccessScope::of(this)->can(code);
}

bool DailyCountPage::isApproved() const
{
    return m_count && lenient::toString(m_count->value(QStringLiteral("status"))).toUpper() ==
                          QStringLiteral("APPROVED");
}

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
    m_busy = busy;
    refresh();
}

// ---- Loading ----------------------------------------------------------------------------

QCoro::Task<> DailyCountPage::initFirst()
{
    QPointer self(this);
    m_settingsError.reset();
    setLoading(true);
    try {
        co_await loadCurrencySettings();
        if (!self) co_return;
        if (!m_settingsError) {
            co_await loadBuckets();
            if (!self) co_return;
            co_await loadOpenSessions();
            if (!self) co_return;
        }
    } catch (const std::exception &) {
        if (!self) co_return;
    }
    setLoading(false);
    if (!m_settingsError && isVisible()) co_await ensureSessionSelected(false);
}

QCoro::Task<> DailyCountPage::loadCurrencySettings()
{
    QPointer self(this);
    try {
        const QJsonValue body = co_await DailyCashApi::businessSettings();
        if (!self) co_return;
        const auto settings = TilloraBusinessCurrencySettings::fromMap(
            body.isObject() ? body.toObject() : QJsonObject());
        m_base = settings.baseCurrency;
        m_enabled = settings.enabledCurrencies;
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

QList<QJsonObject> DailyCountPage::countableBuckets(const QList<QJsonObject> &rows,
                                                    const QStringList &enabled)
{
    static const QStringList types{QStringLiteral("CASH_DRAWER"), QStringLiteral("MOBILE_MONEY"),
                                   QStringLiteral("BANK")};
    QList<QJsonObject> kept;
    for (QJsonObject row : rows) {
        const QString currency = TilloraMoneyAccounts::currencyCode(row);
        row.insert(QStringLiteral("currency_kind"), currency);
        row.insert(QStringLiteral("account_number"), row.value(QStringLiteral("code")));
        const QJsonValue active = row.value(QStringLiteral("is_active"));
        if (active.isBool() && !active.toBool()) continue;
        if (!enabled.contains(currency)) continue;
        if (!types.contains(lenient::toString(row.value(QStringLiteral("type"))).toUpper()))
            continue;
        kept.append(row);
    }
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
    m_buckets = countableBuckets(
        lenient::objectsOf(lenient::listOf(body, lenient::PageRows::ResultsOnly)), m_enabled);
    rebuildAccounts();
    recalcTotals();
}

QCoro::Task<> DailyCountPage::loadOpenSessions()
{
    QPointer self(this);
    const auto countSession =
        m_count ? DailyCountFigures::asInt(m_count->value(QStringLiteral("session")))
                : std::nullopt;
    try {
        const QJsonValue body = co_await DailyCashApi::openSessionsReply();
        if (!self) co_return;
        m_openSessions = DailyCashApi::sessionRows(body);
        bool keep = false;
        for (const QJsonObject &s : m_openSessions)
            keep = keep ||
                   DailyCountFigures::asInt(s.value(QStringLiteral("id"))) == m_selectedSessionId;
        keep = keep && m_selectedSessionId.has_value();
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
        m_openSessions.clear();
        if (!(m_selectedSessionId && countSession == m_selectedSessionId))
            m_selectedSessionId.reset();
    }
    refresh();
}

void DailyCountPage::resetCountUi()
{
    m_count.reset();
    m_expected = Decimal();
    m_summary.reset();
    for (auto it = m_amountInputs.begin(); it != m_amountInputs.end(); ++it) {
        m_notes.insert(it.key(), QString());
        m_formatting = true;
        it.value()->setText(DailyCountFigures::formatForCcy(currencyOf(it.key()), Decimal()));
        m_formatting = false;
    }
    recalcTotals();
}

void DailyCountPage::applyLines()
{
    const QJsonArray lines =
        m_count ? m_count->value(QStringLiteral("lines")).toArray() : QJsonArray();
    if (lines.isEmpty()) return;
    for (const QJsonObject &line : lenient::objectsOf(lines)) {
        // The account as an id, a numeric text or an object with an id.
        std::optional<qint64> id = lenient::toInt64OrNull(line.value(QStringLiteral("account_id")));
        const QJsonValue account = line.value(QStringLiteral("account"));
        if (!id) id = lenient::toInt64OrNull(account);
        if (!id && account.isObject())
            id = lenient::toInt64OrNull(account.toObject().value(QStringLiteral("id")));
        if (!id) continue;
        const QString currency = currencyOf(*id);
        const Decimal amount = DailyCountFigures::parseAmount(
            lenient::textForm(line.value(QStringLiteral("amount_native")), QStringLiteral("0")));
        if (QLineEdit *input = m_amountInputs.value(*id)) {
            m_formatting = true;
            input->setText(DailyCountFigures::formatForCcy(currency, amount));
            m_formatting = false;
            m_notes.insert(*id, lenient::textForm(line.value(QStringLiteral("note"))));
        }
    }
}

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
    if (!self || !m_sessionLoads.isCurrent(ticket)) co_return;
    if (failed) {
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
        if (top.value(QStringLiteral("summary")).isObject()) {
            summary = top.value(QStringLiteral("summary")).toObject();
        } else {
            for (const char *key :
                 {"opening_expected_usd", "customer_payment_count", "invoice_paid_usd",
                  "invoice_payment_count", "sales_returns_usd", "sales_return_count",
                  "net_expected_usd", "expected_usd"})
                summary.insert(QLatin1String(key), top.value(QLatin1String(key)));
            QJsonValue debt = top.value(QStringLiteral("customer_debt_payments_usd"));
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
        m_expected =
            m_count ? DailyCountFigures::amountOf(m_count->value(QStringLiteral("expected_usd")))
                    : Decimal();
        m_summary.reset();
    }
    refresh();
}

QCoro::Task<std::optional<std::pair<DailyCountFigures::Rate, QString>>>
DailyCountPage::fetchBaseQuoteRate(QString code, QString asOf)
{
    using Rate = DailyCountFigures::Rate;
    constexpr auto direct = Decimal::RateDirection::Divide;
    // A reverse quote (base units per unit of the currency) converts by multiplying.
    constexpr auto reverse = Decimal::RateDirection::Multiply;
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
    const QString asOf = QDateTime(m_countDate, QTime(23, 59, 59)).toString(Qt::ISODateWithMs);
    DailyCountFigures::Rates rates;
    QHash<QString, QString> sources;
    if (m_count) {
        const QString source =
            isApproved() ? QStringLiteral("count.approved") : QStringLiteral("count.draft");
        const QJsonObject stored = m_count->value(QStringLiteral("fx_rates_used")).toObject();
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            const QString code = it.key().trimmed().toUpper();
            const Decimal rate = lenient::toDecimal(it.value());
            if (code.isEmpty() || !rate.isPositive()) continue;
            rates.insert(code, {rate});
            sources.insert(code, source);
        }
        QJsonValue legacy = m_count->value(QStringLiteral("fx_rate_slsh_per_usd"));
        if (legacy.isNull() || legacy.isUndefined())
            legacy = m_count->value(QStringLiteral("fx_rate_used"));
        const Decimal legacyRate = lenient::toDecimal(legacy);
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
    m_fxRates = rates;
    m_fxSources = sources;
    refresh();
}

// ---- Figures ----------------------------------------------------------------------------

QString DailyCountPage::currencyOf(qint64 bucketId) const
{
    for (const QJsonObject &b : m_buckets) {
        if (bucketIdOf(b) == bucketId)
            return b.value(QStringLiteral("currency_kind")).toString().toUpper();
    }
    return QStringLiteral("USD");
}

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

void DailyCountPage::recalcTotals()
{
    const auto t = DailyCountFigures::totals(amounts(), m_enabled, m_base, m_fxRates);
    m_currencyTotals = t.perCurrency;
    m_counted = t.counted;
    m_missingFx = t.missingFx;
    refresh();
}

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
    m_missingFx = missing;
    refresh();
    return false;
}

QJsonObject DailyCountPage::buildPayload() const
{
    QJsonObject body;
    body.insert(QStringLiteral("date"), m_countDate.toString(QStringLiteral("yyyy-MM-dd")));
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
        if (it.value().isUsable())
            used.insert(it.key(), it.value().perBase().toJsonNumber(Decimal::kDecimals));
    }
    body.insert(QStringLiteral("fx_rates_used"), used);
    body.insert(QStringLiteral("expected_usd"), DailyCountFigures::fmt2(m_expected));
    QJsonArray lines;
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
        if (DailyCountFigures::asInt(s.value(QStringLiteral("id"))) == m_selectedSessionId)
            return s;
    }
    if (m_count && DailyCountFigures::asInt(m_count->value(QStringLiteral("session"))) ==
                       m_selectedSessionId) {
        return QJsonObject{
            {QStringLiteral("id"), *m_selectedSessionId},
            {QStringLiteral("status"), m_count->value(QStringLiteral("session_status"))},
            {QStringLiteral("opened_at"), m_count->value(QStringLiteral("session_opened_at"))},
            {QStringLiteral("shift_name"), m_count->value(QStringLiteral("session_shift_name"))}};
    }
    return std::nullopt;
}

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
    if (m_formatting || !input) return;
    const QString text = input->text();
    const QString next = DailyCountFigures::formatEditingAmount(text, currencyOf(bucketId));
    if (next != text) {
        const int caret =
            DailyCountFigures::caretOffsetAfterAmountFormat(text, input->cursorPosition(), next);
        m_formatting = true;
        input->setText(next);
        input->setCursorPosition(qBound(0, caret, int(next.size())));
        m_formatting = false;
    }
    recalcTotals();
}

void DailyCountPage::startAmountEdit(qint64 bucketId)
{
    QLineEdit *input = m_amountInputs.value(bucketId);
    if (!input) return;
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
    recalcTotals();
}

bool DailyCountPage::eventFilter(QObject *watched, QEvent *event)
{
    const QVariant id = watched->property(kBucketProperty);
    if (id.isValid()) {
        if (event->type() == QEvent::FocusIn) startAmountEdit(id.toLongLong());
        if (event->type() == QEvent::FocusOut) applyFormat(id.toLongLong());
    }
    return QWidget::eventFilter(watched, event);
}

void DailyCountPage::setNoteText(qint64 bucketId, const QString &note)
{
    m_notes.insert(bucketId, note);
    refresh();
}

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
    m_pickerShown = true;
    if (refresh || m_openSessions.isEmpty()) co_await loadOpenSessions();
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
                                      400, OperationsThemeColors::operationsMuted(),
                                      dialog->card()));
    auto *combo = new QComboBox(dialog->card());
    combo->setObjectName(QStringLiteral("dailyCountSessionCombo"));
    for (const QJsonObject &s : m_openSessions) {
        const QString subtitle = DailyCountFigures::sessionSubtitle(s);
        const QString identity = DailyCashSessionChoice::identity(s);
        combo->addItem(DailyCountFigures::sessionTitle(s) +
                           (subtitle.isEmpty() ? QString() : QStringLiteral("  —  ") + subtitle) +
                           (identity.isEmpty() ? QString() : QStringLiteral("  —  ") + identity),
                       DailyCountFigures::asInt(s.value(QStringLiteral("id"))).value_or(0));
    }
    const auto preferred = DailyCashSessionChoice::preferred(m_openSessions);
    const qint64 start = m_selectedSessionId.value_or(
        DailyCountFigures::asInt(preferred->value(QStringLiteral("id"))).value_or(0));
    combo->setCurrentIndex(qMax(0, combo->findData(start)));
    styleTilloraInput(combo);
    dialog->column()->addWidget(combo);
    auto *go = new TilloraButton(
        QStringLiteral("Continue"), [dialog] { dialog->accept(); }, TilloraButtonVariant::primary,
        QStringLiteral("chevron_right"), dialog->card());
    go->setObjectName(QStringLiteral("dailyCountSessionContinue"));
    dialog->column()->addWidget(go);
    auto readChoice = [combo](CountDialog *) { return combo->currentData().toLongLong(); };
    const auto chosen = co_await awaitDialogResult(dialog, readChoice);
    if (!self || !chosen) co_return;
    m_selectedSessionId = *chosen;
    this->refresh();
    co_await loadCountForSession(*chosen);
}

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
        warn(QStringLiteral("Select a cash session first."));
        co_await ensureSessionSelected(true);
        co_return false;
    }
    if (!hasRequiredFx(!silent)) co_return false;
    setBusy(true);
    const QJsonObject body = buildPayload();
    try {
        QJsonObject saved;
        if (!m_count) {
            saved = co_await DailyCashApi::createCount(body);
        } else {
            const qint64 id =
                DailyCountFigures::asInt(m_count->value(QStringLiteral("id"))).value_or(0);
            saved = co_await DailyCashApi::updateCount(id, body);
        }
        if (!self) co_return false;
        m_count = saved;
        if (!silent) showTilloraSuccess(this, QStringLiteral("Draft saved."));
        co_await loadCountForSession(*m_selectedSessionId);
        if (!self) co_return false;
    } catch (const std::exception &) {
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
    if (!hasRequiredFx(true)) co_return;
    // The approval holds the busy flag from the silent save to the end, so no second save or
    // approval can start in between.
    const bool saved = co_await saveDraft(true);
    if (!self || !saved || !m_count || !isVisible()) co_return;
    setBusy(true);
    m_closeNote = defaultCloseNote();
    const QString varianceText = formatMoney(m_base, variance());
    const QString varianceLabel = DailyCountFigures::varianceLabel(variance());

    auto *dialog = new CountDialog(this, QStringLiteral("dailyCountApproveDialog"),
                                   QStringLiteral("Approve Daily Count & Close Session"), 520);
    if (const auto session = selectedSession()) {
        dialog->column()->addWidget(
            label(QStringLiteral("Cash Session:"), 13, 600, {}, dialog->card()));
        dialog->column()->addWidget(
            label(DailyCountFigures::sessionTitle(*session), 13, 400, {}, dialog->card()));
        const QString sub = DailyCountFigures::sessionSubtitle(*session);
        if (!sub.isEmpty())
            dialog->column()->addWidget(
                label(sub, 12, 400, OperationsThemeColors::operationsMuted(), dialog->card()));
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
    addRow(QStringLiteral("Counted (Grand ") + m_base + QStringLiteral(")"),
           formatMoney(m_base, m_counted));
    auto *varianceRow = new QHBoxLayout;
    varianceRow->addWidget(
        label(QStringLiteral("Variance (Counted - Expected)"), 12, 400, {}, dialog->card()));
    varianceRow->addStretch(1);
    auto *chip = pill(dialog->card(), QStringLiteral("dailyCountApproveVariance"));
    paintPill(chip,
              varianceArrow(varianceLabel) + QLatin1Char(' ') + varianceText +
                  QStringLiteral(" | ") + varianceLabel,
              varianceColor(varianceLabel), 0.12);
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
    auto readNote = [note](CountDialog *) { return note->toPlainText(); };
    const auto answer = co_await awaitDialogResult(dialog, readNote);
    if (!self) co_return;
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
        co_await loadCountForSession(*m_selectedSessionId);
        if (!self) co_return;
        co_await loadOpenSessions();
        if (!self) co_return;
    } catch (const std::exception &) {
        if (!self) co_return;
        showTilloraError(this, DailyCountFigures::extractErrorMessage(
                                   std::current_exception(), QStringLiteral("Approve failed.")));
    }
    setBusy(false);
}

// ---- Screen -----------------------------------------------------------------------------

void DailyCountPage::buildScreen()
{
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(
        new TilloraLoadingPanel(QStringLiteral("Loading session closing..."), 160, this));

    m_errorPanel = new QWidget(this);
    m_errorPanel->setObjectName(QStringLiteral("dailyCountSettingsError"));
    auto *errorColumn = new QVBoxLayout(m_errorPanel);
    errorColumn->addStretch(1);
    m_errorText = label(QString(), 14, 500, ThemeController::semantic().danger, m_errorPanel);
    m_errorText->setObjectName(QStringLiteral("dailyCountSettingsErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    auto *retry = new TilloraButton(
        QStringLiteral("Retry"), [this] { initFirst(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"), m_errorPanel);
    retry->setObjectName(QStringLiteral("dailyCountRetry"));
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_stack->addWidget(m_errorPanel);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dailyCountScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("dailyCountContent"));
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    m_inner = new QWidget(outer);
    m_inner->setMaximumWidth(1180);
    centre->addWidget(m_inner);
    m_grid = new QGridLayout(m_inner);
    m_grid->setSpacing(8);
    scroll->setWidget(outer);
    m_stack->addWidget(scroll);

    // Header (wide only).
    m_header = new QWidget(m_inner);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_fxLabel = label(QString(), 12, 400, OperationsThemeColors::operationsMuted(), m_header);
    m_fxLabel->setObjectName(QStringLiteral("dailyCountFxSummary"));
    QFont italic = m_fxLabel->font();
    italic.setItalic(true);
    m_fxLabel->setFont(italic);
    headerRow->addWidget(m_fxLabel, 1);
    headerRow->addWidget(new TilloraIcon(QStringLiteral("calendar_today"), 16, true, m_header));
    m_dateLabel = label(QString(), 13, 600, {}, m_header);
    m_dateLabel->setObjectName(QStringLiteral("dailyCountDate"));
    headerRow->addWidget(m_dateLabel);

    m_left = new QWidget(m_inner);
    m_leftColumn = new QVBoxLayout(m_left);
    m_leftColumn->setContentsMargins(0, 0, 0, 0);
    m_leftColumn->setSpacing(8);
    m_grid->setHorizontalSpacing(12);

    m_sessionBar = new QWidget(m_inner);
    m_sessionBar->setObjectName(QStringLiteral("dailyCountSessionBar"));
    m_sessionBarLayout = new QVBoxLayout(m_sessionBar);
    m_sessionBarLayout->setContentsMargins(0, 0, 0, 0);

    m_accounts = module_kit::box(QStringLiteral("dailyCountAccounts"), 10, {}, {}, m_inner);
    m_accountRows = new QVBoxLayout(m_accounts);
    m_accountRows->setContentsMargins(14, 12, 14, 12);
    m_accountRows->setSpacing(6);

    m_summaryCard = module_kit::box(QStringLiteral("dailyCountSummary"), 10, {}, {}, m_inner);
    auto *summary = new QVBoxLayout(m_summaryCard);
    summary->setContentsMargins(16, 14, 16, 14);
    summary->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QStringLiteral("Closing Summary"), 15, 700, {}, m_summaryCard));
    titleRow->addStretch(1);
    m_statusPill = pill(m_summaryCard, QStringLiteral("dailyCountStatus"));
    titleRow->addWidget(m_statusPill);
    summary->addLayout(titleRow);
    m_countedTitle =
        label(QString(), 12, 500, OperationsThemeColors::operationsMuted(), m_summaryCard);
    summary->addWidget(m_countedTitle);
    m_countedValue = label(QString(), 24, 700, {}, m_summaryCard);
    m_countedValue->setObjectName(QStringLiteral("dailyCountCounted"));
    summary->addWidget(m_countedValue);
    m_countedDate =
        label(QString(), 12, 400, OperationsThemeColors::operationsMuted(), m_summaryCard);
    summary->addWidget(m_countedDate);
    m_chips = new TilloraFlowLayout(nullptr, 6);
    summary->addLayout(m_chips);
    auto divider = [&] {
        QWidget *line = module_kit::divider(m_summaryCard);
        summary->addWidget(line);
    };
    divider();
    m_expectedRows = new QVBoxLayout;
    m_expectedRows->setSpacing(6);
    summary->addLayout(m_expectedRows);
    divider();
    auto *varianceRow = new QHBoxLayout;
    varianceRow->addWidget(label(QStringLiteral("Variance"), 13, 600, {}, m_summaryCard));
    varianceRow->addStretch(1);
    m_variancePill = pill(m_summaryCard, QStringLiteral("dailyCountVariance"));
    varianceRow->addWidget(m_variancePill);
    summary->addLayout(varianceRow);
    m_saveButton = new TilloraButton(
        QStringLiteral("Save Draft"), [this] { saveDraft(false); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), m_summaryCard);
    m_saveButton->setObjectName(QStringLiteral("dailyCountSave"));
    m_saveButton->setExpanded(true);
    summary->addWidget(m_saveButton);
    m_approveButton = new TilloraButton(
        QStringLiteral("Approve"), [this] { approve(); }, TilloraButtonVariant::primary,
        QStringLiteral("verified"), m_summaryCard);
    m_approveButton->setObjectName(QStringLiteral("dailyCountApprove"));
    m_approveButton->setExpanded(true);
    summary->addWidget(m_approveButton);
    m_readOnly = label(QStringLiteral("Read-only access"), 13, 500,
                       OperationsThemeColors::operationsMuted(), m_summaryCard);
    m_readOnly->setObjectName(QStringLiteral("dailyCountReadOnly"));
    summary->addWidget(m_readOnly);
    m_approvedMark = label(QStringLiteral("Approved"), 13, 600, ThemeController::semantic().success,
                           m_summaryCard);
    m_approvedMark->setObjectName(QStringLiteral("dailyCountApprovedMark"));
    m_approvedMark->setAlignment(Qt::AlignRight);
    summary->addWidget(m_approvedMark);
    summary->addStretch(1);

    rebuildAccounts();
    relayout();
    refresh();
}

void DailyCountPage::rebuildAccounts()
{
    QHash<qint64, QString> kept;
    for (auto it = m_amountInputs.begin(); it != m_amountInputs.end(); ++it)
        kept.insert(it.key(), it.value()->text());
    m_amountInputs.clear();
    m_noteLabels.clear();
    m_noteButtons.clear();
    clearLayout(m_accountRows);
    if (m_buckets.isEmpty()) {
        auto *empty =
            label(QString(QChar(0x24D8)) + QStringLiteral("  No countable accounts found."), 13,
                  500, OperationsThemeColors::operationsMuted(), m_accounts);
        empty->setObjectName(QStringLiteral("dailyCountNoAccounts"));
        m_accountRows->addWidget(empty);
        return;
    }
    // Rows without the note column below the width where the full rows and the summary fit
    // side by side.
    const bool compact = m_narrow || m_compactRows;
    m_accountRows->addWidget(label(QStringLiteral("Accounts"), 15, 700, {}, m_accounts));
    auto *head = new QHBoxLayout;
    const QColor muted = OperationsThemeColors::operationsMuted();
    auto *h1 = label(QStringLiteral("Account"), 12, 600, muted, m_accounts);
    h1->setFixedWidth(compact ? 118 : 210);
    head->addWidget(h1);
    auto *h2 = label(QStringLiteral("Amount"), 12, 600, muted, m_accounts);
    h2->setFixedWidth(compact ? 132 : 146);
    head->addWidget(h2);
    if (!compact)
        head->addWidget(label(QStringLiteral("Note optional"), 12, 600, muted, m_accounts), 1,
                        Qt::AlignHCenter);
    else
        head->addStretch(1);
    m_accountRows->addLayout(head);
    QLineEdit *previous = nullptr;
    for (const QJsonObject &b : m_buckets) {
        const qint64 id = bucketIdOf(b);
        const QString currency = b.value(QStringLiteral("currency_kind")).toString();
        auto *row = new QHBoxLayout;
        auto *nameColumn = new QVBoxLayout;
        nameColumn->setSpacing(0);
        auto *name =
            label(lenient::toString(b.value(QStringLiteral("name"))), 13, 600, {}, m_accounts);
        // A long name is cut with an ellipsis, whole in its tool tip.
        module_kit::elide(name);
        name->setFixedWidth(compact ? 118 : 210);
        nameColumn->addWidget(name);
        QString detail = lenient::toString(b.value(QStringLiteral("code"))).trimmed();
        if (detail.isEmpty())
            detail = lenient::toString(b.value(QStringLiteral("account_number"))).trimmed();
        if (detail.isEmpty())
            detail = lenient::toString(b.value(QStringLiteral("type")))
                         .replace(QLatin1Char('_'), QLatin1Char(' '));
        auto *sub = label(detail.isEmpty() ? currency : currency + QStringLiteral(" - ") + detail,
                          11, 400, muted, m_accounts);
        module_kit::elide(sub);
        sub->setFixedWidth(compact ? 118 : 210);
        nameColumn->addWidget(sub);
        row->addLayout(nameColumn);

        auto *input = new QLineEdit(m_accounts);
        input->setObjectName(QStringLiteral("dailyCountAmount_%1").arg(id));
        input->setProperty(kBucketProperty, id);
        input->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        input->setMaxLength(22);
        input->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?[0-9.,]*")), input));
        input->setFixedWidth(compact ? 132 : 146);
        styleTilloraInput(input);
        auto *prefix = label(symbol(currency) + QLatin1Char(' '), 12, 600, muted, input);
        prefix->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        prefix->setFixedHeight(input->sizeHint().height());
        prefix->move(8, 0);
        input->setTextMargins(prefix->sizeHint().width() + 4, 0, 0, 0);
        input->setText(kept.value(id, DailyCountFigures::formatForCcy(currency, Decimal())));
        input->installEventFilter(this);
        connect(input, &QLineEdit::textEdited, this, [this, id] { formatAmountOnChange(id); });
        connect(input, &QLineEdit::returnPressed, this, [this, id] {
            applyFormat(id);
            focusNextChild();
        });
        if (previous) setTabOrder(previous, input);
        previous = input;
        m_amountInputs.insert(id, input);
        row->addWidget(input);

        auto *noteLabel = label(QString(), 12, 400, muted, m_accounts);
        noteLabel->setObjectName(QStringLiteral("dailyCountNote_%1").arg(id));
        noteLabel->setVisible(!compact);
        row->addWidget(noteLabel, 1);
        if (compact) row->addStretch(1);
        auto *noteButton = new TilloraButton(
            QStringLiteral("Add note"), [this, id] { editNote(id); }, TilloraButtonVariant::ghost,
            QString(), m_accounts);
        noteButton->setObjectName(QStringLiteral("dailyCountNoteButton_%1").arg(id));
        noteButton->setButtonHeight(30);
        row->addWidget(noteButton);
        m_noteLabels.insert(id, noteLabel);
        m_noteButtons.insert(id, noteButton);
        m_accountRows->addLayout(row);
        QWidget *line = module_kit::divider(m_accounts);
        m_accountRows->addWidget(line);
    }
}

void DailyCountPage::relayout()
{
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    while (m_leftColumn->count() > 0)
        delete m_leftColumn->takeAt(0);
    const int margin = m_narrow ? 8 : 18;
    m_grid->setContentsMargins(margin, margin, margin, margin);
    if (m_narrow) {
        m_header->hide();
        m_summaryCard->setMinimumWidth(0);
        m_summaryCard->setMaximumWidth(QWIDGETSIZE_MAX);
        m_leftColumn->addWidget(m_sessionBar);
        m_leftColumn->addWidget(m_summaryCard);
        m_leftColumn->addWidget(m_accounts);
        m_leftColumn->addStretch(1);
        m_grid->addWidget(m_left, 0, 0);
    } else {
        m_header->show();
        m_summaryCard->setFixedWidth(340);
        m_leftColumn->addWidget(m_sessionBar);
        m_leftColumn->addWidget(m_accounts);
        m_leftColumn->addStretch(1);
        m_grid->addWidget(m_header, 0, 0, 1, 2);
        m_grid->addWidget(m_left, 1, 0);
        m_grid->addWidget(m_summaryCard, 1, 1, Qt::AlignTop);
    }
    m_grid->setColumnStretch(0, 1);
    m_grid->setRowStretch(2, 1);
}

void DailyCountPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < kNarrowWidth;
    const bool compactRows = width() < kFullRowsWidth;
    if (narrow == m_narrow && compactRows == m_compactRows) return;
    m_narrow = narrow;
    m_compactRows = compactRows;
    rebuildAccounts();
    relayout();
    refresh();
}

QList<std::pair<QString, QString>> DailyCountPage::expectedRows() const
{
    QList<std::pair<QString, QString>> rows;
    if (!m_summary) {
        rows.append({QStringLiteral("Expected Amount"), formatMoney(m_base, m_expected)});
        return rows;
    }
    const QJsonObject &s = *m_summary;
    auto counted = [&](const QString &text, const char *key) {
        const auto n = DailyCountFigures::asInt(s.value(QLatin1String(key)));
        return n && *n >= 1 ? text + QStringLiteral(" (%1)").arg(*n) : text;
    };
    const Decimal opening =
        DailyCountFigures::amountOf(s.value(QStringLiteral("opening_expected_usd")));
    if (!opening.isZero())
        rows.append({QStringLiteral("Opening Balance"), formatMoney(m_base, opening)});
    rows.append({counted(QStringLiteral("Customer Debt Payments"), "customer_payment_count"),
                 formatMoney(m_base, DailyCountFigures::amountOf(
                                         s.value(QStringLiteral("customer_debt_payments_usd"))))});
    rows.append({counted(QStringLiteral("Invoice Paid"), "invoice_payment_count"),
                 formatMoney(m_base, DailyCountFigures::amountOf(
                                         s.value(QStringLiteral("invoice_paid_usd"))))});
    const Decimal returns =
        DailyCountFigures::amountOf(s.value(QStringLiteral("sales_returns_usd")));
    // Returns are taken off the expected amount: shown with a "-" in front; a negative figure
    // (a correction) keeps its own sign after it.
    rows.append({counted(QStringLiteral("Sales Return"), "sales_return_count"),
                 !returns.isZero() ? QStringLiteral("- ") + formatMoney(m_base, returns)
                                   : formatMoney(m_base, Decimal())});
    rows.append({QStringLiteral("Expected Amount"), formatMoney(m_base, m_expected)});
    return rows;
}

void DailyCountPage::refreshSessionBar()
{
    clearLayout(m_sessionBarLayout);
    const auto session = selectedSession();
    auto reselect = [this] {
        m_pickerShown = false;
        ensureSessionSelected(true);
    };
    if (!session) {
        auto *button = new TilloraButton(QStringLiteral("Select Cash Session"), reselect,
                                         TilloraButtonVariant::outline,
                                         QStringLiteral("event_repeat"), m_sessionBar);
        button->setObjectName(QStringLiteral("dailyCountSelectSession"));
        button->setButtonHeight(36);
        button->setEnabled(!m_busy);
        m_sessionBarLayout->addWidget(button, 0, Qt::AlignLeft);
        return;
    }
    auto *box = module_kit::box(QStringLiteral("dailyCountSessionBox"), 10, {}, {}, m_sessionBar);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 8, 8);
    row->addWidget(new TilloraIcon(QStringLiteral("schedule"), 20, true, box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = label(DailyCountFigures::sessionTitle(*session), 14, 600, {}, box);
    title->setObjectName(QStringLiteral("dailyCountSessionTitle"));
    texts->addWidget(title);
    // Which session this is: two sessions of one shift and day read alike otherwise.
    const QString identity = DailyCashSessionChoice::identity(*session);
    if (!identity.isEmpty()) {
        auto *who = label(identity, 12, 500, {}, box);
        who->setObjectName(QStringLiteral("dailyCountSessionIdentity"));
        who->setWordWrap(true);
        texts->addWidget(who);
    }
    QStringList detail;
    const QString sub = DailyCountFigures::sessionSubtitle(*session);
    if (!sub.isEmpty()) detail << sub;
    detail << m_countDate.toString(QStringLiteral("yyyy-MM-dd"))
           << QStringLiteral("Base ") + m_base;
    auto *detailLabel = label(detail.join(QStringLiteral(" | ")), 12, 400,
                              OperationsThemeColors::operationsMuted(), box);
    detailLabel->setObjectName(QStringLiteral("dailyCountSessionDetail"));
    // The line wraps rather than widen the page past a narrow window.
    detailLabel->setWordWrap(true);
    title->setWordWrap(true);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    auto *change = new TilloraIconButton(QStringLiteral("edit"), QStringLiteral("Change session"),
                                         reselect, box);
    change->setObjectName(QStringLiteral("dailyCountChangeSession"));
    change->setEnabled(!m_busy);
    row->addWidget(change);
    m_sessionBarLayout->addWidget(box);
}

void DailyCountPage::refreshSummary()
{
    const MirvantoSemantic &semantic = ThemeController::semantic();
    const QString status = m_count ? lenient::toString(m_count->value(QStringLiteral("status")),
                                                       QStringLiteral("DRAFT"))
                                   : QStringLiteral("DRAFT");
    paintPill(m_statusPill, status.isEmpty() ? QStringLiteral("DRAFT") : status,
              isApproved() ? semantic.success : semantic.warning, 0.10);
    m_countedTitle->setText(QStringLiteral("Counted - ") + m_base);
    QFont big = m_countedValue->font();
    big.setPixelSize(m_narrow ? 20 : 24);
    m_countedValue->setFont(big);
    m_countedValue->setText(formatMoney(m_base, m_counted));
    m_countedDate->setText(m_countDate.toString(QStringLiteral("yyyy-MM-dd")));
    clearLayout(m_chips);
    for (const QString &code : m_enabled) {
        auto *chip = label(code + QLatin1Char(' ') +
                               DailyCountFigures::formatForCcy(code, m_currencyTotals.value(code)),
                           12, 600, {}, m_summaryCard);
        chip->setObjectName(QStringLiteral("dailyCountTotal_") + code);
        chip->setStyleSheet(
            QStringLiteral("color: %1; border: 1px solid %2; border-radius: 8px; "
                           "padding: 2px 8px; background: transparent;")
                .arg(daily_cash_ui::css(OperationsThemeColors::operationsText()),
                     daily_cash_ui::css(OperationsThemeColors::operationsBorder())));
        m_chips->addWidget(chip);
    }
    clearLayout(m_expectedRows);
    for (const auto &[left, right] : expectedRows()) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(left, 13, 400, {}, m_summaryCard));
        row->addStretch(1);
        auto *value = label(right, 13, 700, {}, m_summaryCard);
        value->setObjectName(QStringLiteral("dailyCountExpected_") +
                             left.section(QLatin1Char(' '), 0, 1));
        row->addWidget(value);
        m_expectedRows->addLayout(row);
    }
    const QString varianceLabel = DailyCountFigures::varianceLabel(variance());
    paintPill(m_variancePill,
              varianceArrow(varianceLabel) + QLatin1Char(' ') + formatMoney(m_base, variance()) +
                  QStringLiteral(" | ") + varianceLabel,
              varianceColor(varianceLabel), 0.12);
    const bool mayCreate = can(QStringLiteral("dailycash.count.create"));
    const bool mayApprove = can(QStringLiteral("dailycash.count.approve"));
    m_saveButton->setVisible(mayCreate);
    m_saveButton->setEnabled(canSaveDraft());
    m_saveButton->setLoading(m_busy);
    m_approveButton->setVisible(mayApprove);
    m_approveButton->setEnabled(canApprove());
    m_readOnly->setVisible(!mayCreate && !mayApprove);
    m_approvedMark->setVisible(isApproved());
}

void DailyCountPage::refresh()
{
    if (!m_stack) return;
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_settingsError) {
        m_errorText->setText(QStringLiteral("Could not load the business currency settings: ") +
                             *m_settingsError +
                             QStringLiteral("\nCounting and approval wait until they load."));
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    m_fxLabel->setText(
        QStringLiteral("Base ") + m_base + QStringLiteral(" - ") +
        DailyCountFigures::fxSummary(m_base, m_enabled, m_fxRates, m_fxSources, m_missingFx));
    m_dateLabel->setText(m_countDate.toString(QStringLiteral("yyyy-MM-dd")));
    const bool editable = canSaveDraft();
    for (auto it = m_amountInputs.begin(); it != m_amountInputs.end(); ++it)
        it.value()->setEnabled(editable);
    for (auto it = m_noteButtons.begin(); it != m_noteButtons.end(); ++it) {
        const QString note = m_notes.value(it.key()).trimmed();
        it.value()->setLabel(note.isEmpty() ? QStringLiteral("Add note")
                                            : QStringLiteral("Edit note"));
        it.value()->setEnabled(editable);
        if (QLabel *l = m_noteLabels.value(it.key()))
            l->setText(note.isEmpty() ? QStringLiteral("Optional") : note);
    }
    refreshSessionBar();
    refreshSummary();
}

} // namespace mirvanto
