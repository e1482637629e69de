#pragma once

#include "features/admin/expenses/expenses_api.h"
#include "features/admin/expenses/models/recurring_templates.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class RecurringTemplateForm;

// The expense list's "Monthly Expenses" modal: the business's monthly templates with a switch
// each, and below them the form that makes a new one. It works on the list's own categories,
// accounts and currencies (only active accounts, their currencies offered too).
class ExpensesRecurringModal : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 760;
    static constexpr int kListHeight = 190;

    struct Start
    {
        QString currency;
        std::optional<qint64> account;
    };
    // The base currency and its first active account; without one, the first active account of
    // any currency with that account's currency.
    static Start startFor(const recurring_templates::FormData &data);

    ExpensesRecurringModal(recurring_templates::FormData data, QList<QJsonObject> templates,
                           bool wide, QWidget *parent = nullptr);

    RecurringTemplateForm *form() const { return m_form; }
    const QList<QJsonObject> &templates() const { return m_templates; }
    int switchesDone() const { return m_switchesDone; }

    // Turns a template on or off; the list is read again once the server took it. The switch
    // keeps what the server holds until then.
    QCoro::Task<> toggle(QJsonObject t, bool active);
    void setTemplates(QList<QJsonObject> templates);
    void setSaving(bool saving);

    // A title: the vendor when present (even blank), else the category name, else "Monthly".
    static QString titleOf(const QJsonObject &t);
    // "USD 250.00 • Main Cash • monthly day 1".
    static QString subtitleOf(const QJsonObject &t);

private:
    void renderTemplates();

    ExpensesApi m_api;
    QList<QJsonObject> m_templates;
    QSet<qint64> m_switching;
    int m_switchesDone = 0;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listHolder = nullptr;
    RecurringTemplateForm *m_form = nullptr;
};

// Opens the modal over `context` and completes when it closes: true when it closed because a
// template was saved (the server then also made this month's draft expense). It cannot be
// dismissed while it saves.
QCoro::Task<bool> showExpensesRecurringModal(QWidget *context, recurring_templates::FormData data,
                                             QList<QJsonObject> templates);

} // namespace mirvanto
