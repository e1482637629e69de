/*
 * Shows the monthly templates with their switches above a form that creates another one, and runs
 * both in a dialog. showExpensesRecurringModal builds the widget and waits for the dialog; its
 * save button runs saveFromModal, which checks the form, creates the template and accepts the
 * dialog. A switch runs toggle, which changes the template on the server, reads the list anew and
 * rebuilds it through renderTemplates. m_switching holds the ids whose change is still under way,
 * and renderTemplates draws their switches disabled. The coroutines hold guarded pointers, since
 * the widgets may be gone when a reply comes.
 */
#include "features/admin/expenses/expenses_recurring_modal.h"

#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/expenses/expenses_recurring_page.h"
#include "features/admin/expenses/expenses_ui.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using namespace recurring_templates;

namespace {

// A missing key reads as undefined and a JSON null as null; an empty string is neither and counts
// as present.
bool isPresent(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The monthly page's saveTemplate saves through the same createRecurringTemplate; this one stays
// apart because the modal holds the list beside the form and busies its own close button and
// save label while it waits.
QCoro::Task<> saveFromModal(QPointer<TilloraTitledDialog> dialog,
                            QPointer<ExpensesRecurringModal> modal, QPointer<TilloraButton> close,
                            QPointer<TilloraButton> save)
{
    // The loading state of the save button doubles as the lock: a second click during a save ends
    // here.
    if (!dialog || !modal || !save || save->isLoading()) co_return;
    if (const std::optional<QString> problem = modal->form()->problem()) {
        showTilloraMessage(modal, *problem, TilloraMessageType::info);
        co_return;
    }
    // The captured pointers are the coroutine's own parameters, so they live on across the wait.
    // Each is tested again because the dialog may close meanwhile.
    const auto setSaving = [&](bool saving) {
        if (dialog) dialog->setBusy(saving);
        if (modal) modal->setSaving(saving);
        if (close) close->setEnabled(!saving);
        if (save) {
            save->setLoading(saving);
            save->setLabel(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Monthly"));
        }
    };
    setSaving(true);
    try {
        QCoro::Task<> creating = createRecurringTemplate(modal->form());
        co_await std::move(creating);
        if (dialog) dialog->accept();
    } catch (...) {
        const QString text = expenses_ui::errorText(std::current_exception());
        if (!dialog || !modal) co_return;
        // A failure keeps the dialog open; the form is released with its input intact for another
        // try.
        showTilloraMessage(modal, text, TilloraMessageType::info);
        setSaving(false);
    }
}

} // namespace

ExpensesRecurringModal::Start ExpensesRecurringModal::startFor(const FormData &data)
{
    Start start{data.base, data.preferredAccountFor(data.base)};
    if (start.account) return start;
    // With base USD and a single active account 7 in EUR, the first step finds no USD account and
    // the start becomes EUR with account 7. If the id of that account cannot be read, the form
    // starts on the base currency with no account.
    if (const std::optional<QJsonObject> first = data.firstActiveAccount()) {
        if (const auto id = idOf(first->value(QStringLiteral("id")))) {
            start.account = id;
            start.currency = data.accountCurrency(id);
        }
    }
    return start;
}

QString ExpensesRecurringModal::titleOf(const QJsonObject &t)
{
    const QJsonValue vendor = t.value(QStringLiteral("vendor"));
    if (isPresent(vendor)) return lenient::textForm(vendor);
    const QJsonValue category = t.value(QStringLiteral("category_name"));
    if (isPresent(category)) return lenient::textForm(category);
    return QStringLiteral("Monthly");
}

QString ExpensesRecurringModal::subtitleOf(const QJsonObject &t)
{
    const QString currency = lenient::textForm(t.value(QStringLiteral("currency")));
    // The clamp keeps the places between 0 and 4 whatever the lookup gives. At 2 places an amount
    // of "1,250.5" is read as 1250.5 and shown with two decimals; the code in front stays as
    // stored, the tidied one serves the lookup alone.
    const int decimals =
        std::clamp(TilloraCurrencies::decimalPlacesFor(currency.trimmed().toUpper()), 0, 4);
    const Decimal amount =
        lenient::toDecimalStrippingCommas(t.value(QStringLiteral("amount"))).rounded(decimals);
    return currency + QLatin1Char(' ') + amount.groupedFixed(decimals) + QStringLiteral(" • ") +
           accountNameOf(t) + QStringLiteral(" • monthly day 1");
}

ExpensesRecurringModal::ExpensesRecurringModal(FormData data, QList<QJsonObject> templates,
                                               bool wide, QWidget *parent)
    : QWidget(parent)
    , m_templates(std::move(templates))
{
    setObjectName(QStringLiteral("expensesRecurringModal"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // A layout of its own holds the list's place above the form, so renderTemplates can exchange
    // the list alone.
    m_listHolder = new QVBoxLayout;
    m_listHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_listHolder);
    renderTemplates();

    column->addSpacing(4);
    auto *heading = expenses_ui::label(QStringLiteral("Create monthly draft"), 14, 700, {}, this);
    heading->setObjectName(QStringLiteral("recurringModalHeading"));
    column->addWidget(heading);

    // Has to run before the next line moves data into the form.
    const Start start = startFor(data);
    m_form = new RecurringTemplateForm(std::move(data), wide, this);
    m_form->setCategoryProblem(QStringLiteral("Please select Category"));
    // Replaces the form's own first choice, which looks no further than the base currency.
    m_form->startWith(start.currency, start.account);
    column->addWidget(m_form);

    auto *hint = expenses_ui::label(
        QStringLiteral("A draft expense is created automatically on the first day of each month."),
        12, 400, module_kit::muted, this);
    hint->setObjectName(QStringLiteral("recurringModalHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
}

void ExpensesRecurringModal::setTemplates(QList<QJsonObject> templates)
{
    m_templates = std::move(templates);
    renderTemplates();
}

void ExpensesRecurringModal::setSaving(bool saving)
{
    // Touches the form alone; the list's switches are governed by m_switching.
    m_form->setSaving(saving);
}

void ExpensesRecurringModal::renderTemplates()
{
    // The new list is built in full before the old one leaves, and rows are rebuilt rather than
    // updated, so their state comes from m_templates and m_switching alone.
    QWidget *next = nullptr;
    if (m_templates.isEmpty()) {
        next = expenses_ui::label(QStringLiteral("No monthly expenses yet"), 13, 500,
                                  module_kit::muted, this);
        next->setObjectName(QStringLiteral("recurringModalEmpty"));
    } else {
        // The server's order; the list scrolls inside its own box, the form stays below it.
        auto *box = expenses_ui::box(QStringLiteral("recurringModalList"), 10, {}, {}, this);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(1, 1, 1, 1);
        QScrollArea *scroll =
            expenses_ui::transparentScroll(QStringLiteral("recurringModalScroll"));
        scroll->setParent(box);
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("recurringModalRows"));
        rows->setAttribute(Qt::WA_StyledBackground);
        rows->setStyleSheet(
            QStringLiteral("QWidget#recurringModalRows { background: transparent; }"));
        auto *list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        // Roles, so the rows take the new theme's colours when it changes.
        const module_kit::KitColor text = [] { return OperationsThemeColors::operationsText(); };
        const module_kit::KitColor muted = [] { return OperationsThemeColors::operationsMuted(); };
        for (int i = 0; i < m_templates.size(); ++i) {
            const QJsonObject &t = m_templates.at(i);
            if (i > 0) list->addWidget(module_kit::divider(rows));
            auto *row = new QWidget(rows);
            row->setObjectName(QStringLiteral("recurringModalRow%1").arg(i));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(10, 6, 10, 6);
            line->setSpacing(10);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new expenses_ui::ElidedLabel(titleOf(t), 13, 600, text, row);
            title->setObjectName(QStringLiteral("recurringModalTitle%1").arg(i));
            texts->addWidget(title);
            auto *subtitle = new expenses_ui::ElidedLabel(subtitleOf(t), 11, 400, muted, row);
            subtitle->setObjectName(QStringLiteral("recurringModalSubtitle%1").arg(i));
            texts->addWidget(subtitle);
            line->addLayout(texts, 1);
            auto *onOff = new TilloraSwitch(isActive(t), row);
            onOff->setObjectName(QStringLiteral("recurringModalSwitch%1").arg(i));
            // An unreadable id becomes 0, which toggle refuses, so 0 is never in m_switching.
            const qint64 id = idOf(t.value(QStringLiteral("id"))).value_or(0);
            onOff->setEnabled(!m_switching.contains(id));
            QPointer<TilloraSwitch> guard(onOff);
            // The template is copied into the handler because m_templates may be replaced while a
            // change runs. Putting the switch back with setChecked does not raise clicked again.
            connect(onOff, &QAbstractButton::clicked, this, [this, t, guard](bool checked) {
                // The switch shows what the server holds; the list read after the change moves it.
                if (guard) guard->setChecked(!checked);
                this->toggle(t, checked);
            });
            line->addWidget(onOff, 0, Qt::AlignVCenter);
            list->addWidget(row);
        }
        list->addStretch(1);
        scroll->setWidget(rows);
        boxLayout->addWidget(scroll);
        // The 2 are the box's top and bottom margins. Rows 84 high give a box of 86; rows 400 high
        // stop at kListHeight, 190, and scroll.
        box->setFixedHeight(std::min(kListHeight, rows->sizeHint().height() + 2));
        next = box;
    }
    if (m_list) {
        m_listHolder->replaceWidget(m_list, next);
        // Out of the modal at once (a switch of it may still be in its click).
        m_list->hide();
        m_list->setParent(nullptr);
        m_list->deleteLater();
    } else {
        m_listHolder->addWidget(next);
    }
    m_list = next;
}

QCoro::Task<> ExpensesRecurringModal::toggle(QJsonObject t, bool active)
{
    const qint64 id = idOf(t.value(QStringLiteral("id"))).value_or(0);
    // Without a readable id there is nothing to change on the server.
    if (id <= 0 || m_switching.contains(id)) co_return;
    QPointer self(this);
    // Marked before the redraw so the switch comes up disabled, and a second click on the same
    // template is refused until the reply; other templates can be switched meanwhile.
    m_switching.insert(id);
    renderTemplates();
    try {
        QCoro::Task<> switching = m_api.setRecurringActive(id, active);
        co_await std::move(switching);
        if (!self) co_return;
        QCoro::Task<QList<QJsonObject>> reading = m_api.recurringExpenses();
        QList<QJsonObject> templates = co_await std::move(reading);
        if (!self) co_return;
        // Removed before the redraw in setTemplates, or the new switch would stay disabled.
        m_switching.remove(id);
        ++m_switchesDone;
        setTemplates(std::move(templates));
    } catch (...) {
        // A failed change and a failed read of the list both end here: the rows are drawn again
        // from the templates already held.
        if (!self) co_return;
        m_switching.remove(id);
        renderTemplates();
        showTilloraMessage(this, expenses_ui::errorText(std::current_exception()),
                           TilloraMessageType::info);
    }
}

QCoro::Task<bool> showExpensesRecurringModal(QWidget *context, FormData data,
                                             QList<QJsonObject> templates)
{
    QWidget *window = context ? context->window() : nullptr;
    // Without a context there is no window to measure and the narrow form is used.
    const bool wide = window && window->width() >= ExpensesRecurringModal::kWideWidth;
    auto *modal = new ExpensesRecurringModal(std::move(data), std::move(templates), wide);
    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("Monthly Expenses");
    options.icon = QStringLiteral("event_repeat");
    options.content = modal;
    options.maxWidth = wide ? 520 : 420;
    QPointer<ExpensesRecurringModal> modalGuard(modal);
    const QStringList names{QStringLiteral("expensesRecurringModalDialog"),
                            QStringLiteral("recurringModalClose"),
                            QStringLiteral("recurringModalSave")};
    QCoro::Task<bool> running =
        expenses_ui::runMonthlyDialog(context, options, QStringLiteral("Close"), names,
                                      [modalGuard](const expenses_ui::MonthlyDialog &d) {
                                          // The save runs on by itself after the click; its task
                                          // is dropped, and the dialog learns of success through
                                          // accept.
                                          saveFromModal(d.dialog, modalGuard, d.dismiss, d.save);
                                      });
    const bool accepted = co_await std::move(running);
    co_return accepted;
}

} // namespace mirvanto
