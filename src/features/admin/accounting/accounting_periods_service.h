#pragma once

#include "features/admin/accounting/models/accounting_closing_report.h"
#include "features/admin/accounting/models/accounting_period.h"
#include "features/admin/accounting/models/accounting_pre_close_checklist.h"

#include <QDate>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>

namespace mirvanto {

class HttpClient;

// The client of the server's accounting periods: list, open, review and its two fixes, close,
// reopen, lock, the closing report and its workbook. One request per call, nothing kept. A
// failed request throws UserFacingError with the server's words or the call's own text; a
// success of the wrong shape throws UserFacingError too.
class AccountingPeriodsService
{
public:
    AccountingPeriodsService();

    // The business's base currency, for replies that name none (the "_usd" figures are in it).
    void setBaseCurrency(const QString &code) { m_base = code; }
    const QString &baseCurrency() const { return m_base; }

    QCoro::Task<QList<AccountingPeriod>> list() const;
    QCoro::Task<AccountingPeriod> create(qint64 businessId, QString name, QDate startDate,
                                         QDate endDate, QString openingNote) const;
    QCoro::Task<AccountingClosingReport> report(qint64 id) const;
    QCoro::Task<AccountingPreCloseChecklist> preClose(qint64 id) const;
    QCoro::Task<AccountingPreCloseChecklist> postFixedAssetDepreciation(qint64 id) const;
    QCoro::Task<AccountingPreCloseChecklist> repairSaleTotals(qint64 id, QString reason) const;
    QCoro::Task<AccountingPeriod> close(qint64 id, bool autoCorrect, QString reason) const;
    QCoro::Task<AccountingPeriod> reopen(qint64 id, QString reason) const;
    QCoro::Task<AccountingPeriod> lock(qint64 id) const;
    // An empty workbook is a failed export.
    QCoro::Task<AccountingReportExport> exportExcel(qint64 id) const;

    static inline const QString kDefaultWorkbookName =
        QStringLiteral("accounting_period_report.xlsx");
    // The file name a "Content-Disposition" header names, or the default one.
    static QString fileNameFromDisposition(const QString &header);
    // The failure text of a call: the server's "detail", else its field messages joined by
    // " | ", else `fallback`.
    static QString errorMessage(const std::exception &error, const QString &fallback);
    // "yyyy-MM-dd" of the date's own calendar fields.
    static QString dateOnly(const QDate &date);

private:
    HttpClient &client() const;
    QString m_base;
};

} // namespace mirvanto
