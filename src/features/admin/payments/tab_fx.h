#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/payments/models/page_cursor.h"
#include "features/admin/payments/payments_api.h"
#include "features/admin/payments/payments_list_states.h"
#include "features/admin/payments/payments_rows_model.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QTableView;

namespace mirvanto {

class TilloraButton;
class TilloraCurrencyPicker;
class TilloraFloatingButton;
class TilloraLoadingBar;
class TilloraTextField;

namespace fx_display {
// "1 USD = 12.5 SLSH": the rate with at most six decimals and no trailing zeros, or its text as
// received when it is no number.
QString rateLabel(const QJsonObject &row);
// The date ("MMM d, yyyy") and time ("h:mm AM") of "as_of" in local time; "-" and "-" when
// missing; the text and "-" when it does not read.
QPair<QString, QString> dateParts(const QJsonValue &asOf);
// "created_by_name" trimmed, else "created_by", else "-".
QString createdBy(const QJsonObject &row);
} // namespace fx_display

// The exchange rates as the table shows them: six columns, or Date and FX Rate when compact.
class FxRatesModel : public PaymentsRowsModel<QAbstractTableModel>
{
    Q_OBJECT
public:
    explicit FxRatesModel(QObject *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    bool m_compact = false;
};

// The stored exchange rates, newest first, a page at a time; "New Exchange" records one.
class FxTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 700;

    explicit FxTab(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // Why the last load failed; empty when it did not.
    QString errorText() const;
    const QList<QJsonObject> &rows() const { return m_model->rows(); }
    std::optional<int> nextPage() const { return m_paging.next; }
    FxRatesModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }

    QCoro::Task<> fetch(bool reset = false);
    QCoro::Task<> loadMore();
    QCoro::Task<> openCreate();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    FxApi m_api;
    LoadSerial m_loads;
    bool m_loading = true;
    std::optional<QString> m_error;
    payments::PageCursor m_paging;

    QWidget *m_toolbar = nullptr;
    PaymentsListPages m_pages;
    TilloraLoadingBar *m_bar = nullptr;
    QTableView *m_table = nullptr;
    FxRatesModel *m_model = nullptr;
    TilloraButton *m_loadMore = nullptr;
    TilloraFloatingButton *m_fab = nullptr;
};

// Records one exchange rate by hand.
class NewFxDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    static constexpr int kCancelled = 2;

    NewFxDialog(QWidget *context, FxApi api);

    QString baseCode() const { return m_base; }
    QString quoteCode() const { return m_quote; }
    void setBase(const QString &code);
    void setQuote(const QString &code);
    bool isLoadingCurrencies() const { return m_loadingCurrencies; }
    bool isSaving() const { return m_saving; }
    // A create that timed out is still on its way.
    bool isCreateUnanswered() const { return *m_createInFlight; }
    QString errorLine() const;
    const QList<TilloraCurrencyOption> &options() const { return m_options; }
    TilloraTextField *rateField() const { return m_rate; }
    TilloraTextField *sourceField() const { return m_source; }
    TilloraTextField *noteField() const { return m_note; }

    // How long a create waits for its answer before the dialog reads the rates back.
    static void setCreateWaitMsForTests(int ms);

    // The first check the form fails, or none.
    std::optional<QString> check() const;
    QJsonObject body() const;
    QCoro::Task<> save();

    // Ignored while saving.
    void reject() override;

private:
    QCoro::Task<> loadCurrencies();
    void refresh();

    FxApi m_api;
    QString m_base;
    QString m_quote;
    QList<TilloraCurrencyOption> m_options;
    bool m_loadingCurrencies = true;
    bool m_saving = false;
    QString m_error;
    // A create without an answer: still on its way, or ended but not read back yet.
    std::shared_ptr<bool> m_createInFlight = std::make_shared<bool>(false);
    bool m_unsettled = false;
    QJsonObject m_unsettledBody;

    TilloraCurrencyPicker *m_basePicker = nullptr;
    TilloraCurrencyPicker *m_quotePicker = nullptr;
    TilloraLoadingBar *m_bar = nullptr;
    TilloraTextField *m_rate = nullptr;
    TilloraTextField *m_source = nullptr;
    TilloraTextField *m_note = nullptr;
    QLabel *m_errorLabel = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_saveButton = nullptr;
};

// True after a rate was saved, false from "Cancel", none when dismissed otherwise.
QCoro::Task<std::optional<bool>> showNewFxDialog(QWidget *context, FxApi api);

} // namespace mirvanto
