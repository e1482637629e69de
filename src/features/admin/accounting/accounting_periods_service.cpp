#include "features/admin/accounting/accounting_periods_service.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"

#include <QRegularExpression>
#include <QtConcurrent>

#include <QCoroFuture>

#include <memory>
#include <optional>

namespace mirvanto {

namespace {

const QString kPeriods = QStringLiteral("accounting-periods/");

QString periodPath(qint64 id, const char *action)
{
    return kPeriods + QString::number(id) + QLatin1String(action);
}

// A parsed reply that keeps the server's key order; a body that is not JSON reads as nothing.
struct ParsedReply
{
    std::shared_ptr<OrderedJson> node;
    AccountingJson root() const { return node ? AccountingJson(*node) : AccountingJson(); }
};

ParsedReply parse(const HttpResponse &reply)
{
    ParsedReply parsed;
    if (auto node = OrderedJson::parse(reply.bytes()))
        parsed.node = std::make_shared<OrderedJson>(std::move(*node));
    return parsed;
}

// The closing report of a reply's body, or the text of why it cannot be read.
struct ReadReport
{
    std::optional<AccountingClosingReport> report;
    QString error;
};

ReadReport readReport(const QByteArray &bytes, const QString &base)
{
    ReadReport read;
    try {
        std::optional<OrderedJson> node = OrderedJson::parse(bytes);
        read.report = AccountingClosingReport::fromJson(
            node ? AccountingJson(*node) : AccountingJson(), base);
    } catch (const UserFacingError &error) {
        read.error = error.message();
    }
    return read;
}

[[noreturn]] void wrongShape()
{
    throw UserFacingError(QStringLiteral("The server sent a reply that could not be read."));
}

AccountingJson objectOrThrow(const AccountingJson &v)
{
    if (!v.isObject()) wrongShape();
    return v;
}

// A JSON text with its keys in the given order (QJsonObject would sort them).
QByteArray orderedBody(const QList<QPair<QString, QJsonValue>> &members)
{
    QByteArray out("{");
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        out += HttpClient::encodeJson(QJsonValue(members.at(i).first));
        out += ':';
        out += HttpClient::encodeJson(members.at(i).second);
    }
    out += '}';
    return out;
}

} // namespace

// The base currency stays unknown (empty) until the business settings were read: a literal
// default would label the business's amounts with a currency that may not be theirs.
AccountingPeriodsService::AccountingPeriodsService()
{
    ApiClient::init();
}

HttpClient &AccountingPeriodsService::client() const
{
    return ApiClient::client();
}

QString AccountingPeriodsService::dateOnly(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString AccountingPeriodsService::errorMessage(const std::exception &error, const QString &fallback)
{
    const auto *failure = dynamic_cast<const HttpFailure *>(&error);
    if (!failure || !failure->hasResponse()) return fallback;
    // The body in the server's own key order: the field messages come as it wrote them.
    const OrderedJson body = OrderedJson::body(failure->rawBody(), failure->body());
    if (!body.isObject()) {
        // A page or a text in place of the server's error record: its status says what
        // happened.
        const QByteArray raw = failure->rawBody().trimmed();
        if (failure->status() > 0 && !raw.isEmpty() && !json_text::parse(raw))
            return fallback + QStringLiteral(" The server answered %1.").arg(failure->status());
        return fallback;
    }
    if (const OrderedJson *detail = body.value(QStringLiteral("detail"));
        detail && detail->type == OrderedJson::Type::Scalar && detail->scalar.isString()) {
        const QString text = detail->scalar.toString().trimmed();
        if (!text.isEmpty()) return text;
    }
    QStringList parts;
    for (size_t i = 0; i < body.items.size(); ++i) {
        const OrderedJson &value = body.items[i];
        const QString &key = body.keys.at(qsizetype(i));
        if (value.isArray() && !value.items.empty()) {
            const OrderedJson &first = value.items.front();
            const QJsonValue json =
                first.type == OrderedJson::Type::Scalar ? first.scalar : first.toJson();
            parts.push_back(key + QStringLiteral(": ") +
                            lenient::textForm(json, QStringLiteral("null")));
        } else if (value.type == OrderedJson::Type::Scalar && value.scalar.isString()) {
            const QString text = value.scalar.toString().trimmed();
            if (!text.isEmpty()) parts.push_back(key + QStringLiteral(": ") + text);
        }
    }
    return parts.isEmpty() ? fallback : parts.join(QStringLiteral(" | "));
}

QString AccountingPeriodsService::fileNameFromDisposition(const QString &header)
{
    static const QRegularExpression pattern(QStringLiteral("filename=\"?([^\";]+)"));
    const auto match = pattern.match(header.trimmed());
    if (!match.hasMatch()) return kDefaultWorkbookName;
    return match.captured(1);
}

QCoro::Task<QList<AccountingPeriod>> AccountingPeriodsService::list() const
{
    const QString base = m_base; // the service may be gone after an await
    HttpResponse reply;
    try {
        reply = co_await client().get(kPeriods);
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to load accounting periods.")));
    }
    const ParsedReply parsed = parse(reply);
    // A body cut short, or any text that is not JSON, is no reply to read, not a reply without
    // a list.
    if (!parsed.node && !reply.bytes().trimmed().isEmpty())
        throw UserFacingError(QStringLiteral("The server sent a reply that is not valid JSON."));
    AccountingJson rows = parsed.root();
    if (rows.isObject()) rows = rows[QStringLiteral("results")];
    // A reply that holds no list is a failure to read it, never "no periods".
    if (!rows.isArray())
        throw UserFacingError(
            QStringLiteral("The server's answer holds no list of accounting periods."));
    QList<AccountingPeriod> out;
    for (const AccountingJson &row : rows.elements())
        if (row.isObject()) out.push_back(AccountingPeriod::fromJson(row, base));
    co_return out;
}

QCoro::Task<AccountingPeriod> AccountingPeriodsService::create(qint64 businessId, QString name,
                                                               QDate startDate, QDate endDate,
                                                               QString openingNote) const
{
    const QString base = m_base; // the service may be gone after an await
    const QByteArray body = orderedBody({
        {QStringLiteral("business"), QJsonValue(businessId)},
        {QStringLiteral("name"), name.trimmed()},
        {QStringLiteral("start_date"), dateOnly(startDate)},
        {QStringLiteral("end_date"), dateOnly(endDate)},
        {QStringLiteral("opening_note"), openingNote.trimmed()},
    });
    HttpResponse reply;
    try {
        reply =
            co_await client().sendBytes("POST", kPeriods, body, QStringLiteral("application/json"));
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to open accounting period.")));
    }
    const ParsedReply parsed = parse(reply);
    co_return AccountingPeriod::fromJson(objectOrThrow(parsed.root()), base);
}

QCoro::Task<AccountingClosingReport> AccountingPeriodsService::report(qint64 id) const
{
    const QString base = m_base; // the service may be gone after an await
    HttpResponse reply;
    try {
        reply = co_await client().get(periodPath(id, "/report/"));
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to load accounting period report.")));
    }
    // A period's report holds all its record tables: it is read off the GUI thread. A plain
    // function with copied arguments, its future in a named local (see saveBytes).
    QFuture<ReadReport> reading = QtConcurrent::run(readReport, reply.bytes(), base);
    ReadReport read = co_await reading;
    if (!read.report) throw UserFacingError(read.error);
    co_return std::move(*read.report);
}

QCoro::Task<AccountingPreCloseChecklist> AccountingPeriodsService::preClose(qint64 id) const
{
    const QString base = m_base; // the service may be gone after an await
    HttpResponse reply;
    try {
        reply = co_await client().get(periodPath(id, "/pre-close/"));
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to run closing review.")));
    }
    const ParsedReply parsed = parse(reply);
    co_return AccountingPreCloseChecklist::fromJson(objectOrThrow(parsed.root()), base);
}

QCoro::Task<AccountingPreCloseChecklist>
AccountingPeriodsService::postFixedAssetDepreciation(qint64 id) const
{
    const QString base = m_base; // the service may be gone after an await
    HttpResponse reply;
    try {
        reply = co_await client().post(periodPath(id, "/post-fixed-asset-depreciation/"));
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to post fixed asset depreciation.")));
    }
    const ParsedReply parsed = parse(reply);
    const AccountingJson checklist = objectOrThrow(parsed.root())[QStringLiteral("checklist")];
    co_return AccountingPreCloseChecklist::fromJson(objectOrThrow(checklist), base);
}

QCoro::Task<AccountingPreCloseChecklist>
AccountingPeriodsService::repairSaleTotals(qint64 id, QString reason) const
{
    const QString base = m_base; // the service may be gone after an await
    const QJsonObject body{{QStringLiteral("reason"), reason.trimmed()}};
    HttpResponse reply;
    try {
        reply = co_await client().post(periodPath(id, "/repair-sale-totals/"), body);
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to repair approved sale totals.")));
    }
    const ParsedReply parsed = parse(reply);
    const AccountingJson checklist = objectOrThrow(parsed.root())[QStringLiteral("checklist")];
    co_return AccountingPreCloseChecklist::fromJson(objectOrThrow(checklist), base);
}

namespace {

AccountingPeriod periodFromAction(const HttpResponse &reply, const QString &base)
{
    const ParsedReply parsed = parse(reply);
    const AccountingJson period = objectOrThrow(parsed.root())[QStringLiteral("period")];
    return AccountingPeriod::fromJson(objectOrThrow(period), base);
}

} // namespace

QCoro::Task<AccountingPeriod> AccountingPeriodsService::close(qint64 id, bool autoCorrect,
                                                              QString reason) const
{
    const QString base = m_base; // the service may be gone after an await
    QList<QPair<QString, QJsonValue>> members{
        {QStringLiteral("note"), QStringLiteral("Closed from Accounting dashboard.")}};
    if (autoCorrect) {
        members.push_back({QStringLiteral("auto_correct_negative_stock"), true});
        members.push_back({QStringLiteral("auto_correct_reason"), reason.trimmed()});
    }
    const QByteArray body = orderedBody(members);
    HttpResponse reply;
    try {
        reply = co_await client().sendBytes("POST", periodPath(id, "/close/"), body,
                                            QStringLiteral("application/json"));
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to close accounting period.")));
    }
    co_return periodFromAction(reply, base);
}

QCoro::Task<AccountingPeriod> AccountingPeriodsService::reopen(qint64 id, QString reason) const
{
    const QString base = m_base; // the service may be gone after an await
    const QJsonObject body{{QStringLiteral("reason"), reason.trimmed()}};
    HttpResponse reply;
    try {
        reply = co_await client().post(periodPath(id, "/reopen/"), body);
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to reopen accounting period.")));
    }
    co_return periodFromAction(reply, base);
}

QCoro::Task<AccountingPeriod> AccountingPeriodsService::lock(qint64 id) const
{
    const QString base = m_base; // the service may be gone after an await
    const QJsonObject body{
        {QStringLiteral("reason"), QStringLiteral("Locked from Accounting dashboard.")}};
    HttpResponse reply;
    try {
        reply = co_await client().post(periodPath(id, "/lock/"), body);
    } catch (const HttpFailure &failure) {
        throw UserFacingError(
            errorMessage(failure, QStringLiteral("Unable to lock accounting period.")));
    }
    co_return periodFromAction(reply, base);
}

QCoro::Task<AccountingReportExport> AccountingPeriodsService::exportExcel(qint64 id) const
{
    const QString fallback = QStringLiteral("Unable to export accounting period report.");
    HttpOptions options;
    setHeader(options.headers, QStringLiteral("Accept"), QStringLiteral("*/*"));
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    HttpResponse reply;
    try {
        reply = co_await client().get(periodPath(id, "/report-export-excel/"), options);
    } catch (const HttpFailure &) {
        throw UserFacingError(fallback);
    }
    if (reply.bytes().isEmpty()) throw UserFacingError(fallback);
    AccountingReportExport result;
    result.bytes = reply.bytes();
    result.fileName = fileNameFromDisposition(reply.header("content-disposition"));
    co_return result;
}

} // namespace mirvanto
