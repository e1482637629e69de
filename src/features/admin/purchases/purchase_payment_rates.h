#pragma once

#include "core/money/decimal.h"
#include "shared/widgets/payment_note_editor_dialog.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// Gives the payment dialog of a purchase screen its conversions between the base currency and
// an account's, through the screen's rate holder `rates` (the editor's currencies, the supplier
// payment's rates), and its loading of a missing rate; each asks nothing once the screen is gone.
template <typename Screen, typename Rates>
void wirePaymentRates(PaymentNoteEditorOptions &o, QPointer<Screen> self, Rates Screen::*rates)
{
    o.baseToNative = [self, rates](const Decimal &amount,
                                   const QString &code) -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        return (self.data()->*rates).baseToNative(code, amount);
    };
    o.nativeToBase = [self, rates](const Decimal &amount,
                                   const QString &code) -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        return (self.data()->*rates).nativeToBase(code, amount);
    };
    o.ensureFxRate = [self](QString code) -> QCoro::Task<> {
        if (!self) co_return;
        QCoro::Task<> loading = self->ensureFxRateForCurrency(code);
        co_await std::move(loading);
    };
}

} // namespace mirvanto
