/*
 * Keeps one process-wide verdict on whether the server answers and turns it into refusals of sales
 * requests. Watches report time-outs and answers into a shared state, and every change of the
 * verdict passes through setStalled(), which logs it and signals the listeners. A refusing watch
 * reads the verdict before a request goes out, so one time-out makes the requests after it fail at
 * once. probe() is the way back while requests are being refused, and forget() starts afresh.
 */
#include "features/admin/sales/data/sales_link.h"

#include "core/network/api_client.h"

#include <QLoggingCategory>

namespace mirvanto {

namespace {

Q_LOGGING_CATEGORY(lcSalesLink, "mirvanto.sales.link")

// A probe asks for little: a server that answers at all does so well within this.
constexpr int kProbeLimitMs = 8000;
// What a request held back by the stalled link fails with: it never left the device.
constexpr char kUnsentMessage[] = "The server is not answering; not sent.";

struct LinkState
{
    bool stalled = false;
    bool probing = false;
    // A probe started before forget() must not decide for the session after it.
    quint64 generation = 0;
};

LinkState &state()
{
    static LinkState s;
    return s;
}

// Repeats stop at the comparison, so listeners hear only real changes: three time-outs in a row
// give one signal. The flag is set before the signal, so a slot that calls isStalled() sees the
// new value.
void setStalled(bool stalled)
{
    auto &st = state();
    if (st.stalled == stalled) return;
    st.stalled = stalled;
    qCInfo(lcSalesLink) << (stalled ? "server not answering: sales reads use the offline cache"
                                    : "server answers again");
    Q_EMIT SalesLink::events()->stalledChanged(stalled);
}

class Watch final : public HttpLinkWatch
{
public:
    explicit Watch(bool refuses)
        : m_refuses(refuses)
    {}

    std::optional<HttpFailure> refusal(const HttpRequest &request) override
    {
        if (!m_refuses || !SalesLink::isStalled()) return std::nullopt;
        // User info is stripped so that credentials in the URL don't end up in the failure.
        return SalesLink::stalledFailure(QString::fromLatin1(request.method),
                                         request.url.toString(QUrl::RemoveUserInfo));
    }
    void answered(const HttpRequest &) override { SalesLink::noteAnswer(); }
    void timedOut(const HttpRequest &) override { SalesLink::noteTimeout(); }

private:
    bool m_refuses;
};

} // namespace

bool SalesLink::isStalled()
{
    return state().stalled;
}

std::shared_ptr<HttpLinkWatch> SalesLink::watch()
{
    static const std::shared_ptr<HttpLinkWatch> watch = std::make_shared<Watch>(true);
    return watch;
}

std::shared_ptr<HttpLinkWatch> SalesLink::observer()
{
    static const std::shared_ptr<HttpLinkWatch> watch = std::make_shared<Watch>(false);
    return watch;
}

HttpFailure SalesLink::stalledFailure(const QString &method, const QString &url)
{
    return HttpFailure(HttpFailure::Kind::Connection, QString::fromLatin1(kUnsentMessage), 0, {},
                       method, url);
}

bool SalesLink::isUnsent(const std::exception_ptr &error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        // Kind alone can't tell a refusal from a real lost connection, so the exact message text
        // serves as the marker; stalledFailure() must keep using the same constant.
        return failure.kind() == HttpFailure::Kind::Connection && !failure.hasResponse() &&
               failure.message() == QLatin1String(kUnsentMessage);
    } catch (...) {
    }
    return false;
}

void SalesLink::noteTimeout()
{
    setStalled(true);
}

void SalesLink::noteAnswer()
{
    setStalled(false);
}

QCoro::Task<bool> SalesLink::probe()
{
    auto &st = state();
    // False here means another probe is still under way, not that the server stayed silent.
    if (st.probing) co_return false;
    st.probing = true;
    const quint64 generation = st.generation;
    HttpClient client = ApiClient::scoped(QString());
    HttpClient limited(client.baseUrl(), kProbeLimitMs, kProbeLimitMs);
    limited.headers() = client.headers();
    for (const auto &interceptor : client.interceptors())
        limited.addInterceptor(interceptor);
    limited.setDeadlineMs(kProbeLimitMs);
    bool answered = false;
    try {
        QCoro::Task<HttpResponse> asked = limited.get(QStringLiteral("business-settings/me/"));
        co_await asked;
        answered = true;
    } catch (const HttpFailure &failure) {
        // An error status such as 500 still counts as an answer; only a failure without a response
        // leaves this false.
        answered = failure.hasResponse();
    } catch (...) {
    }
    auto &after = state();
    after.probing = false;
    // If forget() ran during the wait, the generation went from, say, 4 to 5: the caller still
    // gets true, but the verdict is left alone.
    if (answered && after.generation == generation) noteAnswer();
    co_return answered;
}

void SalesLink::forget()
{
    auto &st = state();
    ++st.generation;
    st.probing = false;
    setStalled(false);
}

SalesLinkEvents *SalesLink::events()
{
    static auto *events = new SalesLinkEvents;
    return events;
}

void SalesLink::resetForTests()
{
    forget();
}

} // namespace mirvanto
