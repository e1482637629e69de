/*
 * Keeps the chosen display currency in memory for the whole process and mirrors it to the
 * preferences store. The state sits in one function-local holder: restore fills it from the store,
 * and ensureSelection and selectCurrency await that restore before they compare or write, so a
 * stored choice is known before it can be replaced. Both resets raise a generation number, which
 * makes a read begun earlier drop its result. Codes are brought to one form before they are kept
 * or compared.
 */
#include "core/currency/tillora_currency_state.h"

#include "core/business/shared_load_signal.h"
#include "platform/preferences_store.h"

#include <QSet>

namespace mirvanto {

namespace {

struct CurrencyHolder
{
    std::optional<QString> selected;
    bool restored = false;
    SharedLoad<bool> restoring;
    // Raised by both resets; a read begun under an older number leaves the holder alone.
    int generation = 0;
};

CurrencyHolder &holder()
{
    static CurrencyHolder h;
    return h;
}

QString storageKey()
{
    return QString::fromLatin1(TilloraCurrencyState::kStorageKey);
}

std::optional<QString> normalizedOrNone(const std::optional<QString> &code)
{
    const QString text = TilloraCurrencyState::normalize(code);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QCoro::Task<bool> readStored(int generation)
{
    CurrencyHolder &h = holder();
    try {
        const auto stored = PreferencesStore::getString(storageKey());
        if (generation == h.generation) {
            h.selected = normalizedOrNone(stored);
            h.restored = true;
        }
    } catch (...) {
        // A failed read counts as restored too, so later calls do not repeat it; the callers
        // waiting on this one still get the exception.
        if (generation == h.generation) h.restored = true;
        throw;
    }
    co_return true;
}

} // namespace

std::optional<QString> TilloraCurrencyState::selectedCode()
{
    return holder().selected;
}
bool TilloraCurrencyState::isRestored()
{
    return holder().restored;
}

ChangeCounter &TilloraCurrencyState::changes()
{
    static ChangeCounter counter;
    return counter;
}

QCoro::Task<> TilloraCurrencyState::restore()
{
    CurrencyHolder &h = holder();
    if (h.restored) co_return;
    if (h.restoring.isRunning()) {
        co_await h.restoring.join();
        co_return;
    }
    const int generation = h.generation;
    auto read = [generation] { return readStored(generation); };
    co_await h.restoring.start(read);
}

QString TilloraCurrencyState::normalize(const std::optional<QString> &code)
{
    if (!code) return QString();
    return code->trimmed().toUpper();
}

QStringList TilloraCurrencyState::normalizeCodes(const QList<std::optional<QString>> &codes)
{
    QStringList out;
    QSet<QString> seen;
    for (const auto &code : codes) {
        const QString c = normalize(code);
        // The first occurrence keeps its place, as resolve falls back to the first code: " usd",
        // "EUR", "USD" gives USD, EUR.
        if (c.isEmpty() || seen.contains(c)) continue;
        seen.insert(c);
        out.append(c);
    }
    return out;
}

QStringList TilloraCurrencyState::normalizeCodes(const QStringList &codes)
{
    QList<std::optional<QString>> list;
    list.reserve(codes.size());
    for (const QString &code : codes) {
        if (code.isNull())
            list.append(std::nullopt);
        else
            list.append(code);
    }
    return normalizeCodes(list);
}

QString TilloraCurrencyState::resolve(const QStringList &codes, const QString &baseCode)
{
    const QStringList list = normalizeCodes(codes);
    const QString selected = normalize(holder().selected);
    if (!selected.isEmpty() && list.contains(selected)) return selected;
    const QString base = normalize(baseCode);
    // With EUR and GBP listed, USD selected and JPY as base, neither is listed and the result is
    // EUR.
    if (list.isEmpty() || list.contains(base)) return base;
    return list.first();
}

QCoro::Task<QString> TilloraCurrencyState::ensureSelection(QStringList codes, QString baseCode)
{
    co_await restore();
    // resolve reads the holder directly, so it has to come after the restore.
    const QString code = resolve(codes, baseCode);
    // With nothing to choose from the user's choice stays for when the codes are known.
    if (!code.isEmpty() && holder().selected != std::optional<QString>(code))
        co_await selectCurrency(code);
    co_return code;
}

QCoro::Task<> TilloraCurrencyState::selectCurrency(std::optional<QString> code)
{
    co_await restore();
    CurrencyHolder &h = holder();
    const std::optional<QString> next = normalizedOrNone(code);
    // Choosing the same code again ends here, without a store write or a counter step.
    if (next == h.selected) co_return;
    h.selected = next;
    if (next)
        PreferencesStore::setString(storageKey(), *next);
    else
        PreferencesStore::remove(storageKey());
    PreferencesStore::sync();
    changes().bump();
}

void TilloraCurrencyState::resetForSessionWipe()
{
    CurrencyHolder &h = holder();
    const bool hadCode = h.selected.has_value();
    h.selected.reset();
    h.restored = false;
    h.restoring.clear();
    // Together with the cleared flag and load, this lets the next restore read afresh under a new
    // number.
    ++h.generation;
    PreferencesStore::remove(storageKey());
    if (hadCode) changes().bump();
}

void TilloraCurrencyState::resetForTests()
{
    CurrencyHolder &h = holder();
    // Unlike the session wipe, this leaves the stored key in place.
    h.selected.reset();
    h.restored = false;
    h.restoring.clear();
    ++h.generation;
    changes().resetForTests();
}

} // namespace mirvanto
