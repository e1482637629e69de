#include "features/admin/sales/returns/sales_return_approval.h"

#include "features/admin/sales/returns/sales_return_texts.h"
#include "features/admin/sales/returns/sales_returns_api.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

#include <memory>

namespace mirvanto {

namespace {

std::optional<int> &limitOverride()
{
    static std::optional<int> ms;
    return ms;
}

// Settles once: when the request answers or when the limit runs out, whichever comes first.
class ApprovalWait : public QObject
{
    Q_OBJECT
public:
    bool settledYet = false;
    SalesReturnApproval::Result result;

    void settle(SalesReturnApproval::Outcome outcome, std::exception_ptr error = {})
    {
        if (settledYet) return;
        settledYet = true;
        result.outcome = outcome;
        result.error = error;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();
};

QCoro::Task<> runApproval(qint64 returnId, QPointer<ApprovalWait> wait)
{
    try {
        auto request = SalesReturnsApi::approveReturn(returnId);
        co_await request;
        if (wait) wait->settle(SalesReturnApproval::Outcome::Approved);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (wait)
            wait->settle(SalesReturnTexts::isTimeout(error) ? SalesReturnApproval::Outcome::TimedOut
                                                            : SalesReturnApproval::Outcome::Failed,
                         error);
    }
}

} // namespace

void SalesReturnApproval::setLimitForTests(std::optional<int> ms)
{
    limitOverride() = ms;
}

QCoro::Task<SalesReturnApproval::Result> SalesReturnApproval::approve(qint64 returnId)
{
    auto wait = std::make_shared<ApprovalWait>();
    QPointer<ApprovalWait> guard(wait.get());
    QTimer::singleShot(limitOverride().value_or(kLimitMs), wait.get(), [guard] {
        if (guard) guard->settle(Outcome::TimedOut);
    });
    runApproval(returnId, guard);
    if (!wait->settledYet) {
        auto settled = qCoro(wait.get(), &ApprovalWait::settled);
        co_await settled;
    }
    co_return wait->result;
}

} // namespace mirvanto

#include "sales_return_approval.moc"
