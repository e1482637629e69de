#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_api.h"
#include "features/admin/expenses/models/recurring_templates.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace mirvanto {

class TilloraButton;

// The fields of a new monthly template: expense type (category), currency, the default account
// it is paid from in that currency, amount, vendor and note. In a currency without decimals the
// amount keeps its whole part, grouped "#,##0"; in others its commas go.
class RecurringTemplateForm : public QWidget
{
    Q_OBJECT
public:
    RecurringTemplateForm(recurring_templates::FormData data, bool wide, QWidget *parent = nullptr);

    QString currency() const { return m_currency; }
    std::optional<qint64> category() const { return m_category; }
    std::optional<qint64> account() const { return m_account; }
    QLineEdit *amountField() const { return m_amount; }
    QComboBox *categoryBox() const { return m_categoryBox; }
    QComboBox *currencyBox() const { return m_currencyBox; }
    QComboBox *accountBox() const { return m_accountBox; }
    const recurring_templates::FormData &data() const { return m_data; }

    void selectCategory(std::optional<qint64> id);
    void selectAccount(std::optional<qint64> id);
    void changeCurrency(const QString &code);
    // Starts on this currency and account in place of the base and its preferred account (the
    // currency is taken as it is, e.g. an active account's own).
    void startWith(const QString &currency, std::optional<qint64> account);
    void setSaving(bool saving);
    // What a missing category is called ("Please select Expense Type" by default).
    void setCategoryProblem(const QString &text) { m_categoryProblem = text; }

    // What keeps the template from being saved, in the order the user reads it; none when it
    // may be saved.
    std::optional<QString> problem() const;
    // The amount as it is sent: no commas, no trailing point.
    QString amountText() const;
    RecurringExpenseFields fields() const;
    // An earlier save of these fields got no answer: the server may hold the template already.
    bool unconfirmedCreate() const { return m_unconfirmedCreate; }
    void setUnconfirmedCreate(bool unconfirmed) { m_unconfirmedCreate = unconfirmed; }

private:
    void refreshAccounts();
    void presentAmount(bool typing);

    recurring_templates::FormData m_data;
    QString m_currency;
    std::optional<qint64> m_category;
    std::optional<qint64> m_account;
    QComboBox *m_categoryBox = nullptr;
    QComboBox *m_currencyBox = nullptr;
    QComboBox *m_accountBox = nullptr;
    QLabel *m_accountCaption = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_vendor = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QString m_categoryProblem = QStringLiteral("Please select Expense Type");
    bool m_presenting = false;
    bool m_unconfirmedCreate = false;
};

// Creates the template of `form`'s fields; after a save that got no answer it first looks for
// the template on the server and sends none when it is there. Throws what the create throws.
QCoro::Task<> createRecurringTemplate(QPointer<RecurringTemplateForm> form);

// The new-monthly-template dialog over `context`: it saves by itself and gives true once the
// server holds the template. It cannot be dismissed while it saves.
QCoro::Task<bool> showRecurringTemplateDialog(QWidget *context, recurring_templates::FormData data);

// The monthly templates of the business ("/expenses/monthly"): a table on wide windows and
// cards on narrow ones, each with the switch that turns the template on or off; "New Monthly"
// makes a template (the server also makes this month's draft expense from it). It loads when it
// opens, on refresh (F5), after a switch and after a save; the newest load decides.
class RecurringExpensesPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 760;

    explicit RecurringExpensesPage(ExpensesAccess access, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> toggleActive(QJsonObject t, bool active);
    QCoro::Task<> openCreateDialog();

    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<QJsonObject> &templates() const { return m_templates; }
    const recurring_templates::FormData &formData() const { return m_data; }
    int loadsStarted() const { return m_loadsStarted; }
    bool isWide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void placeFloating();
    QWidget *buildBody(bool wide);
    QWidget *buildHeader(bool wide, QWidget *parent);
    QWidget *buildTable(const QList<QJsonObject> &sorted, QWidget *parent);
    QWidget *buildCards(const QList<QJsonObject> &sorted, QWidget *parent);
    QWidget *activeSwitch(const QJsonObject &t, int index, QWidget *parent);
    void toast(const QString &text);

    ExpensesAccess m_access;
    ExpensesApi m_api;
    LoadSerial m_loads;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QJsonObject> m_templates;
    recurring_templates::FormData m_data;
    QSet<qint64> m_switching;
    int m_loadsStarted = 0;
    std::optional<bool> m_renderedWide;
    QWidget *m_body = nullptr;
    TilloraButton *m_floating = nullptr;
};

} // namespace mirvanto
