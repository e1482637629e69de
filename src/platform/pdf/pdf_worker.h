#pragma once

#include "platform/pdf/pdf_error.h"

#include <QFuture>
#include <QString>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace mirvanto {

// Runs `work` (building a PDF, rendering a page) on the thread pool and completes with its
// result on the calling thread, so long documents never freeze the window. What `work` throws
// arrives as a PdfError with the same text.
template <class Work> QCoro::Task<std::invoke_result_t<Work>> runPdfWork(Work work)
{
    using Result = std::invoke_result_t<Work>;
    struct Outcome
    {
        std::optional<Result> value;
        QString error;
    };
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            outcome.value.emplace(work());
        } catch (const PdfError &e) {
            outcome.error = e.message();
        } catch (const std::exception &e) {
            outcome.error = QString::fromUtf8(e.what());
        } catch (...) {
            outcome.error = QStringLiteral("The document could not be made.");
        }
        return outcome;
    });
    // Named first: GCC 12 destroys a temporary awaited in place twice.
    Outcome outcome = co_await future;
    if (!outcome.value) throw PdfError(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace mirvanto
