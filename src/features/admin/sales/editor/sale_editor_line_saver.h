#pragma once

#include "core/money/decimal.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace mirvanto {

class CombinedRow;
class SaleEditorState;

// Writes the lines of the open invoice as the user works on them. A line is saved by itself
// shortly after its last change (a line not yet on the server is added, a changed saved line is
// patched, its payment line follows when marked), all lines are saved together with the draft,
// and a line is removed on request. A pending offline invoice has its lines written to the
// offline store instead, on the stored record itself.
//
// Nothing the user typed is lost: a failed save keeps the line with its error (shown on the
// line) and tries again, a save whose reply never came is matched against the server's lines
// before the line is sent again, a removal waits for a save of the line that is under way, and
// lines that are not on the server survive the rebuild after a removal.
class SaleEditorLineSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAutoSaveDelayMs = 650;
    static constexpr int kBusyRetryMs = 120;
    // Longer than the line's highlight takes to fade out.
    static constexpr int kFeedbackMs = 1720;

    // `host` gives the user's rights and shows the toasts.
    SaleEditorLineSaver(SaleEditorState *state, QWidget *host);
    ~SaleEditorLineSaver() override;

    // Saves the line `delayMs` after the last call for it (each call restarts the pause).
    void scheduleRowAutoSave(quint64 key, int delayMs = kAutoSaveDelayMs);
    // Saves one line now; throws the failure of a request. When the server cannot be reached
    // the invoice goes on as a pending offline invoice (see switchToOfflinePending) and the
    // save counts as done.
    QCoro::Task<> saveRow(quint64 key, bool forceItemSave = false);
    // Every line that needs it, new lines first. False when refused or a save failed.
    QCoro::Task<bool> saveAll(bool force);
    // Removes a line (after the confirmation the screen asks). True when removed.
    QCoro::Task<bool> removeRow(quint64 key);

    // Adds a picked line (picker or barcode lookup). With `mergeMatching` a product that
    // already has a line in the same unit and currency raises that line's quantity by 1.
    // Gives the key of the line added or raised, or 0 when nothing was added.
    // The rates it is priced with must be known already: see loadPickedRate.
    quint64 addPickedLine(const QJsonObject &picked, bool mergeMatching);
    // Loads the rate, then adds the line as addPickedLine does.
    QCoro::Task<quint64> addPickedLineWithRate(QJsonObject picked, bool mergeMatching);
    // The rate a line in `currency` is picked with: 1 for the base currency, the server's
    // latest on a server invoice (else the rate known), the cached one on an offline invoice.
    // A rate found is remembered, so that the line made next is priced with it.
    QCoro::Task<std::optional<Decimal>> loadPickedRate(QString currency);
    // The currency a picked record is priced in: its "ui_currency", else the invoice's.
    QString pickedCurrency(const QJsonObject &picked) const;
    // The line a picked record would become (not yet added). A line in a currency other than
    // the base, with a rate, makes that currency the invoice's and the secondary currency.
    CombinedRow rowFromPicked(const QJsonObject &picked);
    // Appends a line made by `rowFromPicked` and saves it at once.
    quint64 appendRow(CombinedRow row);
    // The line a scan of `row` raises, or none.
    const CombinedRow *matchingBarcodeRow(const CombinedRow &row) const;
    // At most three decimals, no trailing zeros.
    static QString formatScanQty(Decimal qty);

    // Handles a scanned code through the barcode lookup.
    QCoro::Task<> handleBarcodeScan(QString code);
    // Gives the picked-line record of a code, or none when no product has it.
    using BarcodeLookup = std::function<QCoro::Task<std::optional<QJsonObject>>(QString code)>;
    void setBarcodeLookup(BarcodeLookup lookup) { m_lookup = std::move(lookup); }
    bool barcodeBusy() const { return m_barcodeBusy; }
    static bool isAcceptedCode(const QString &code);

    // A quantity, price or total confirmed in the keypad; a unit chosen in the unit chooser.
    enum class Field { quantity, unitPrice, total };
    bool applyNumber(quint64 key, Field field, Decimal value);
    bool applyUnit(quint64 key, const QString &code);
    // Loads the rates a move of a line from `from` to `to` needs: the server's on a server
    // invoice, the cached ones on an offline invoice.
    QCoro::Task<> loadRatesForCurrencyChange(QString from, QString to);
    // Moves a line to another currency, converting its price through the base currency with
    // the rates known (load them first). A move whose price cannot be converted (no rate for
    // the target, or none for a priced line's own currency) is refused with a warning that
    // says why (false): the line never keeps its number in another currency.
    bool changeRowCurrency(CombinedRow &row, const QString &code);
    // Loads the rates, then moves the line `key` of the invoice. False when refused.
    QCoro::Task<bool> changeRowCurrencyWithRate(quint64 key, QString code);

    void showPickedRowFeedback(quint64 key);
    void clearPickedRowFeedback(quint64 key);

    bool isSaving(quint64 key) const { return m_saving.contains(key); }
    // Whether a scan is under way: its lookup, or the save of the line it added or raised.
    bool scanUnderWay() const
    {
        return m_barcodeBusy || (m_scannedSave && m_saving.contains(*m_scannedSave));
    }
    bool hasPendingAutoSave(quint64 key) const { return m_timers.contains(key); }
    // Drops the timers of lines that are no longer shown.
    void forgetMissingRows();

    // Tests: the first retry pause after a failed autosave (doubled up to 30 s).
    static void setRetryBaseForTests(int ms);

Q_SIGNALS:
    // A save of the line ended (done or failed).
    void rowSaveEnded(quint64 key);
    void rowSaved(quint64 key);

private:
    bool canEdit() const;
    QCoro::Task<> runAutoSave(quint64 key);
    QCoro::Task<> waitUntilIdle(quint64 key);
    QCoro::Task<std::optional<Decimal>> rateFor(QString currency);
    QCoro::Task<> saveRowOnline(quint64 key, bool forceItemSave);
    // Turns the open server draft into a pending offline invoice that holds everything the
    // editor shows (and stands for the server draft when it is pushed); false when it could
    // not be stored, the draft then staying as it was.
    bool switchToOfflinePending();
    // Finds the server line of a line whose add reply never came; true when adopted.
    QCoro::Task<bool> reconcileLostAdd(quint64 key);
    std::optional<qint64> savedItemIdForRow(const QJsonObject &sale, const CombinedRow &row,
                                            const QSet<qint64> &known) const;
    QSet<qint64> takenItemIds(quint64 exceptKey) const;
    // Rebuilds the lines from the server's items; lines not on the server and lines with
    // unsaved changes stay as they are.
    void mergeRowsFromSale();
    // Writes the lines of a pending offline invoice to its stored record.
    bool saveOfflineDraft(const QSet<qint64> &removedIds = {});
    void cancelTimer(quint64 key);
    void noteFailure(quint64 key, const std::exception_ptr &error);

    QPointer<SaleEditorState> m_state;
    QPointer<QWidget> m_host;
    QHash<quint64, QTimer *> m_timers;
    QSet<quint64> m_saving;
    // Lines whose add got no reply (or has not had it yet): the server's line ids known before
    // that add and the quantity it sent. An offline invoice keeps them as its markers.
    struct UnansweredAdd
    {
        QSet<qint64> known;
        QString qty;
    };
    QHash<quint64, UnansweredAdd> m_lostAdds;
    QHash<quint64, int> m_retries;
    QHash<quint64, QTimer *> m_feedbackTimers;
    BarcodeLookup m_lookup;
    bool m_barcodeBusy = false;
    std::optional<quint64> m_scannedSave;
};

} // namespace mirvanto
