#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/daily_cash/daily_count_figures.h"
#include "shared/data/tillora_currencies.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;

// The cash count editor of one open cash session: each countable account ("bucket") counted in
// its own currency, the total converted into the base currency against what the server expects,
// saved as a draft and approved (which closes the session on the server). Save and approval run
// one at a time, and a failed save keeps every figure the user typed.
class DailyCountPage : public QWidget
{
    Q_OBJECT
public:
    explicit DailyCountPage(QWidget *parent = nullptr);
    ~DailyCountPage() override;

    // ---- What the screen holds (tests read these) -----------------------------------------

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    // The business settings could not be read: the page shows why and offers a retry.
    bool settingsFailed() const { return m_settingsError.has_value(); }
    const QString &baseCurrency() const { return m_base; }
    const QStringList &enabledCurrencies() const { return m_enabled; }
    const QList<QJsonObject> &buckets() const { return m_buckets; }
    const std::optional<QJsonObject> &count() const { return m_count; }
    std::optional<qint64> selectedSessionId() const { return m_selectedSessionId; }
    const QList<QJsonObject> &openSessions() const { return m_openSessions; }
    const DailyCountFigures::Rates &fxRates() const { return m_fxRates; }
    const QHash<QString, QString> &fxSources() const { return m_fxSources; }
    const QStringList &missingFx() const { return m_missingFx; }
    const QMap<QString, Decimal> &currencyTotals() const { return m_currencyTotals; }
    // In the base currency, to the cent.
    Decimal counted() const { return m_counted; }
    Decimal expected() const { return m_expected; }
    Decimal variance() const { return m_counted - m_expected; }
    bool isApproved() const;
    QDate countDate() const { return m_countDate; }
    QLineEdit *amountInput(qint64 bucketId) const { return m_amountInputs.value(bucketId); }
    QString noteText(qint64 bucketId) const { return m_notes.value(bucketId); }
    void setNoteText(qint64 bucketId, const QString &note);

    // ---- Operations -----------------------------------------------------------------------

    QCoro::Task<> initFirst();
    QCoro::Task<> loadOpenSessions();
    QCoro::Task<> loadCountForSession(qint64 sessionId);
    QCoro::Task<> loadExpectedValue();
    QCoro::Task<> loadLatestFxForDate();
    QCoro::Task<> ensureSessionSelected(bool refresh = true);
    QCoro::Task<bool> saveDraft(bool silent = false);
    QCoro::Task<> approve();
    void recalcTotals();
    bool hasRequiredFx(bool showMessage);
    QJsonObject buildPayload() const;
    QString defaultCloseNote() const;
    std::optional<QJsonObject> selectedSession() const;
    QString formatMoney(const QString &code, Decimal amount) const;

    // The order and filter of the countable accounts of a reply.
    static QList<QJsonObject> countableBuckets(const QList<QJsonObject> &rows,
                                               const QStringList &enabled);

Q_SIGNALS:
    // A save or an approval started (true) or ended (false): a dialog holding the page stays
    // open meanwhile.
    void busyChanged(bool busy);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> loadCurrencySettings();
    QCoro::Task<> loadBuckets();
    QCoro::Task<std::optional<std::pair<DailyCountFigures::Rate, QString>>>
    fetchBaseQuoteRate(QString code, QString asOf);
    void resetCountUi();
    void applyLines();
    void applyFormat(qint64 bucketId);
    void formatAmountOnChange(qint64 bucketId);
    void startAmountEdit(qint64 bucketId);
    QString currencyOf(qint64 bucketId) const;
    QString symbol(const QString &code) const;
    QList<DailyCountFigures::BucketAmount> amounts() const;
    bool can(const QString &code) const;
    bool canSaveDraft() const;
    bool canApprove() const;
    void setLoading(bool loading);
    void setBusy(bool busy);
    QCoro::Task<> editNote(qint64 bucketId);

    void buildScreen();
    void rebuildAccounts();
    void relayout();
    void refresh();
    void refreshSessionBar();
    void refreshSummary();
    QList<std::pair<QString, QString>> expectedRows() const;

    bool m_loading = true;
    bool m_busy = false;
    bool m_formatting = false;
    bool m_pickerShown = false;
    std::optional<QString> m_settingsError;
    QDate m_countDate;
    QString m_base = TilloraCurrencies::cachedBaseCurrency(); // until the settings are read
    QStringList m_enabled = m_base.isEmpty() ? QStringList() : QStringList{m_base};
    QHash<QString, QString> m_symbols;
    QList<QJsonObject> m_buckets;
    std::optional<QJsonObject> m_count;
    QHash<qint64, QLineEdit *> m_amountInputs;
    QHash<qint64, QString> m_notes;
    QMap<QString, Decimal> m_currencyTotals;
    Decimal m_counted;
    Decimal m_expected;
    std::optional<QJsonObject> m_summary;
    DailyCountFigures::Rates m_fxRates;
    QHash<QString, QString> m_fxSources;
    QStringList m_missingFx;
    QList<QJsonObject> m_openSessions;
    // Every session this page has seen open, by id: once its count is approved it is closed and
    // no longer listed, yet the page still names it as it did.
    QHash<qint64, QJsonObject> m_seenSessions;
    std::optional<qint64> m_selectedSessionId;
    QString m_closeNote;
    LoadSerial m_sessionLoads;
    LoadSerial m_fxLoads;
    LoadSerial m_expectedLoads;

    // Screen.
    bool m_narrow = false;
    bool m_compactRows = false;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_errorPanel = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_inner = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_fxLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QWidget *m_left = nullptr;
    QVBoxLayout *m_leftColumn = nullptr;
    QWidget *m_sessionBar = nullptr;
    QVBoxLayout *m_sessionBarLayout = nullptr;
    QWidget *m_accounts = nullptr;
    QVBoxLayout *m_accountRows = nullptr;
    QWidget *m_summaryCard = nullptr;
    QLabel *m_statusPill = nullptr;
    QLabel *m_countedTitle = nullptr;
    QLabel *m_countedValue = nullptr;
    QLabel *m_countedDate = nullptr;
    QLayout *m_chips = nullptr;
    QVBoxLayout *m_expectedRows = nullptr;
    QLabel *m_variancePill = nullptr;
    TilloraButton *m_saveButton = nullptr;
    TilloraButton *m_approveButton = nullptr;
    QLabel *m_readOnly = nullptr;
    QLabel *m_approvedMark = nullptr;
    QHash<qint64, QLabel *> m_noteLabels;
    QHash<qint64, TilloraButton *> m_noteButtons;
};

} // namespace mirvanto
