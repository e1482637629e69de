#pragma once

// The user's display currency for the whole client (`TilloraCurrencyState`, static): restored
// once per run from "selected_display_currency_code", chosen by the currency scopes and the
// display-currency selector, with a change counter that moves only after the store is written.

#include "core/utils/change_counter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraCurrencyState
{
public:
    TilloraCurrencyState() = delete;

    static constexpr const char *kStorageKey = "selected_display_currency_code";

    // The display currency, upper-case; none until restored or chosen.
    static std::optional<QString> selectedCode();
    static bool isRestored();
    // +1 per change of selectedCode through selectCurrency (after the store write).
    static ChangeCounter &changes();

    // Reads the stored code once per run; concurrent callers share one read. Does not move the
    // counter. A failing read still sets the restored flag and reaches the callers.
    static QCoro::Task<> restore();

    // Trimmed and upper-cased; none gives "".
    static QString normalize(const std::optional<QString> &code);
    // Trimmed, upper-cased, empties and later duplicates dropped; empty when no code is left
    // (no currency is assumed).
    static QStringList normalizeCodes(const QList<std::optional<QString>> &codes);
    static QStringList normalizeCodes(const QStringList &codes);
    // The selected code when enabled, else the base code when enabled, else the first code;
    // the base code (blank when none) when no code is enabled. Reads selectedCode without
    // restoring.
    static QString resolve(const QStringList &codes, const QString &baseCode);
    // restore, resolve, select the result when it differs and is not blank; yields it.
    static QCoro::Task<QString> ensureSelection(QStringList codes, QString baseCode);
    // restore, then select `code` (empty/none removes the stored key). Moves the counter once
    // per real change, after the store is written.
    static QCoro::Task<> selectCurrency(std::optional<QString> code);

    // The local session wipe: forgets the selection and the restored flag (the store is wiped
    // by the caller); moves the counter when a code was selected. A restore still running is
    // dropped.
    static void resetForSessionWipe();
    // Tests only: initial values, counter at 0, nothing announced.
    static void resetForTests();
};

} // namespace mirvanto
