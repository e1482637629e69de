#pragma once

#include "features/admin/daily_cash/models/daily_cash_session.h"
#include "shared/ui/tillora_toasts.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace mirvanto {

// The one entry point of a new sales invoice: checks "sales.create" and the open cash session,
// offers a shift and opens a session when none is open, runs the create dialog and opens
// "/sale-editor" on the new invoice or the offline draft.
class SalesInvoiceSessionGuard
{
public:
    SalesInvoiceSessionGuard() = delete;

    // Completes when the flow stops or, once the editor is open, when it is closed.
    static QCoro::Task<> openNewInvoice(QWidget *context, bool replaceRoot = false);

    // True when a session is open, or when the server could not be reached (lastCheckOffline);
    // false only for a clear "none open" (an empty list, or a 404). A failed check (another
    // error status, an empty or unreadable reply) shows its error and gives none.
    static QCoro::Task<std::optional<bool>> hasOpenSession(QWidget *context);
    static QCoro::Task<bool> showShiftPickerAndOpen(QWidget *context);
    static QCoro::Task<QList<DailyCashShift>> fetchShifts();
    static QCoro::Task<bool> openSession(QWidget *context, DailyCashShift shift, QString note);
    static QCoro::Task<> createInvoice(QWidget *context, bool replaceRoot);
    static QCoro::Task<> openOfflineEditor(QWidget *context, std::optional<QString> clientId,
                                           bool replaceRoot);

    static QString extractErrorMessage(const std::exception_ptr &error, const QString &fallback);
    static void showSnack(QWidget *context, const QString &text,
                          TilloraMessageType type = TilloraMessageType::warning,
                          std::optional<int> durationMs = {});

    static bool isOpeningSession();
    static bool lastCheckOffline();
    static void resetForTests();
};

} // namespace mirvanto
