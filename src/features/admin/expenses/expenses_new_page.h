#pragma once

#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_api.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QGridLayout;
class QLabel;

namespace mirvanto {

class TilloraButton;

// The new money-expense form: category (with "Add new Category" for those who may), currency,
// date, the account it is paid from in that currency, amount, vendor, reference and note. It
// saves a draft, or with the approval right creates and approves in one step; a create whose
// approval fails is approved, not created again, on the next try.
class ExpensesNewPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactWidth = 720;

    explicit ExpensesNewPage(ExpensesAccess access, QWidget *parent = nullptr);
    // The list's editor: filled from `row`; only active accounts, their currencies offered, the
    // row's own currency kept; "Save Expense" or "Update Expense", never an approval.
    ExpensesNewPage(ExpensesAccess access, QJsonObject row, QWidget *parent = nullptr);

    bool isEditor() const { return m_editor; }
    std::optional<qint64> expenseId() const { return m_expenseId; }

    // Room for the whole form without scrolling, when the window has it.
    QSize sizeHint() const override { return {660, 640}; }

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QString loadError() const { return m_loadError; }
    QString currentCurrency() const { return m_currency; }
    QString baseCurrency() const { return m_base; }
    std::optional<qint64> selectedCategory() const { return m_category; }
    std::optional<qint64> selectedAccount() const { return m_account; }
    // The draft already created by a save whose approval failed.
    std::optional<qint64> createdExpenseId() const { return m_createdId; }
    QLineEdit *amountField() const { return m_amount; }
    QComboBox *categoryBox() const { return m_categoryBox; }
    QComboBox *currencyBox() const { return m_currencyBox; }
    QComboBox *accountBox() const { return m_accountBox; }

    QCoro::Task<> load();
    QCoro::Task<> save(bool approveNow = false);
    void selectCategory(std::optional<qint64> id);
    void selectAccount(std::optional<qint64> id);
    void changeCurrency(const QString &code);

    // The amount as shown: in a 0-decimal currency the whole part only, its digits grouped
    // "#,##0" (what follows a point is dropped; while typing, `keepPoint` leaves the point
    // itself in sight, so digits typed after it are seen to be dropped); else the text without
    // commas.
    static QString presentAmount(const QString &text, bool zeroDecimal, bool keepPoint = false);
    // "Main Cash 1,234.50 $".
    QString accountLabel(const QJsonObject &account) const;
    QString normalizeCurrency(const QString &code) const;
    QStringList currencyOptions() const;
    QString accountCurrency(std::optional<qint64> id) const;
    std::optional<qint64> preferredAccountFor(const QString &currency) const;
    // The Add New Category dialog (the category list's last choice) and the create it asks for;
    // a create that got no answer is looked for among the categories read again.
    QCoro::Task<> addNewCategory();

Q_SIGNALS:
    void saved(bool approved);
    void savingChanged(bool saving);
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void placeFields(bool compact);
    void refreshCategories();
    void refreshCurrencies();
    void refreshAccounts();
    void showAccountNote();
    void syncAmountPresentation(bool typing = true);
    void setSaving(bool saving);
    void toast(const QString &text);
    QCoro::Task<> pickDate();
    bool zeroDecimal() const;
    bool accountExists(qint64 id) const;
    bool usable(const QJsonObject &account) const;
    void fillFromRow();

    ExpensesAccess m_access;
    ExpensesApi m_api;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_formView = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_cells;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_vendor = nullptr;
    QLineEdit *m_reference = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLineEdit *m_date = nullptr;
    QComboBox *m_categoryBox = nullptr;
    QComboBox *m_currencyBox = nullptr;
    QComboBox *m_accountBox = nullptr;
    QLabel *m_accountCaption = nullptr;
    QLabel *m_accountNote = nullptr; // the list's editor only
    QLabel *m_amountCaption = nullptr;
    QList<TilloraButton *> m_buttons;
    QWidget *m_errorText = nullptr;
    bool m_compact = false;

    bool m_loading = true;
    bool m_saving = false;
    bool m_syncGuard = false;
    bool m_filling = false;
    QString m_loadError;
    QList<QJsonObject> m_categories;
    QList<QJsonObject> m_accounts;
    std::optional<qint64> m_category;
    std::optional<qint64> m_account;
    QString m_base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    std::optional<QString> m_secondary;
    QStringList m_enabled = TilloraBusinessCurrencySettings::defaults().enabledCurrencies;
    QMap<QString, QString> m_symbols;
    QString m_baseSymbol = QStringLiteral("$");
    QString m_currency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    std::optional<qint64> m_createdId;
    int m_loads = 0;
    bool m_editor = false;
    QJsonObject m_row;
    std::optional<qint64> m_expenseId;
    QString m_rowCurrency;
    bool m_currencyPicked = false;
    // The fields of a create that got no answer, until what it made has been looked for.
    std::optional<ExpenseFields> m_unconfirmedCreate;
};

} // namespace mirvanto
