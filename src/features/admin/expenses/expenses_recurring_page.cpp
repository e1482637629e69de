/*
 * Provides the monthly templates page, the form for a new template and the dialog around that
 * form. The page's load reads currencies, templates, categories and accounts together, and render
 * rebuilds the body from the state this leaves: loading, error, empty, table or cards. Creating
 * goes from openCreateDialog through saveTemplate to createRecurringTemplate; after a save or a
 * switch the page loads again instead of patching its rows. Load tickets, m_switching and the
 * form's unconfirmed flag deal with late, doubled and unanswered requests. Widgets are held by
 * QPointer across waits, as they may be deleted meanwhile.
 */
#include "features/admin/expenses/expenses_recurring_page.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_new_page.h"
#include "features/admin/expenses/expenses_ui.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using namespace recurring_templates;

namespace {

// A label on one line, cut with an ellipsis when the room is short (its tool tip keeps it all).
class CellText : public QLabel
{
public:
    CellText(const QString &text, double px, int weight, const module_kit::KitColor &colour,
             Qt::Alignment align, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        QFont f = font();
        // QFont takes whole pixels, so the size is rounded: 12.5 gives 13 and 12 stays 12.
        f.setPixelSize(int(px + 0.5));
        f.setWeight(QFont::Weight(weight));
        setFont(f);
        module_kit::themedSheet(this, [colour] {
            return QStringLiteral("color: %1; background: transparent; border: none;")
                .arg(colour.resolve(&module_kit::text).name(QColor::HexArgb));
        });
        setAlignment(align | Qt::AlignVCenter);
        // The text's length must not decide the width: with Ignored the label takes the room its
        // layout gives, and a long vendor cannot push the columns apart.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(12);
        setToolTip(text);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cut from the full text and not from the shown one, so repeated resizes do not cut a text
        // that is already cut.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// A table row: a bottom border, and the header band's colour when given one.
class TableRow : public QWidget
{
public:
    // The last row leaves its bottom border to the table's own.
    TableRow(QColor fill, QWidget *parent, bool bottomBorder = true)
        : QWidget(parent)
        , m_fill(std::move(fill))
        , m_bottomBorder(bottomBorder)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An invalid colour, as the body rows pass, means no fill. The border is painted over the
        // last pixel line, which is why the rows' layouts keep a bottom margin of 1.
        QPainter p(this);
        if (m_fill.isValid()) p.fillRect(rect(), m_fill);
        if (m_bottomBorder)
            p.fillRect(QRect(0, height() - 1, width(), 1),
                       OperationsThemeColors::operationsBorder());
    }

private:
    QColor m_fill;
    bool m_bottomBorder = true;
};

struct Column
{
    QString heading;
    int width = 0;   // fixed; 0 for a share of the rest
    int stretch = 0; // tenths
    Qt::Alignment align = Qt::AlignLeft;
};

// The fixed columns take 504 in all, and the other three share what is left as 15, 15 and 14 of
// 44. With 1000 to fill, 496 remain and give about 169, 169 and 158. buildTable addresses the
// columns by position, texts at 0 to 5, status at 6 and switch at 7, so a change of order here
// needs the same change there.
const QList<Column> &tableColumns()
{
    static const QList<Column> columns{
        {QStringLiteral("NO"), 48, 0, Qt::AlignHCenter},
        {QStringLiteral("Vendor"), 0, 15, Qt::AlignLeft},
        {QStringLiteral("Expense Type"), 0, 15, Qt::AlignLeft},
        {QStringLiteral("Account"), 0, 14, Qt::AlignLeft},
        {QStringLiteral("Amount"), 140, 0, Qt::AlignRight},
        {QStringLiteral("Last Draft"), 120, 0, Qt::AlignLeft},
        {QStringLiteral("Status"), 100, 0, Qt::AlignLeft},
        {QStringLiteral("Action"), 96, 0, Qt::AlignHCenter},
    };
    return columns;
}

// Heads and rows both pass through here with the same column, which keeps them in line though they
// have separate layouts. The box has no parent at first and gets one from the layout of the row.
void addCell(QHBoxLayout *row, const Column &c, QWidget *cell)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(cell, 1, c.align | Qt::AlignVCenter);
    if (c.width > 0) {
        box->setFixedWidth(c.width);
        row->addWidget(box);
    } else {
        box->setMinimumWidth(40);
        row->addWidget(box, c.stretch);
    }
}

// Runs one press of the dialog's save button: checks the form, locks the controls, creates the
// template and accepts the dialog. After a failure the dialog stays open with its input, ready for
// another try.
QCoro::Task<> saveTemplate(QPointer<TilloraTitledDialog> dialog,
                           QPointer<RecurringTemplateForm> form, QPointer<TilloraButton> cancel,
                           QPointer<TilloraButton> save)
{
    if (!dialog || !form || !save || save->isLoading()) co_return;
    if (const std::optional<QString> problem = form->problem()) {
        showTilloraMessage(form, *problem, TilloraMessageType::info);
        co_return;
    }
    // The lambda refers to the parameters, which belong to the coroutine and outlive the wait;
    // each pointer is tested anew at every call.
    const auto setSaving = [&](bool saving) {
        if (dialog) dialog->setBusy(saving);
        if (form) form->setSaving(saving);
        if (cancel) cancel->setEnabled(!saving);
        if (save) save->setLoading(saving);
    };
    setSaving(true);
    try {
        QCoro::Task<> creating = createRecurringTemplate(form);
        co_await std::move(creating);
        if (dialog) dialog->accept();
    } catch (...) {
        const QString text = expenses_ui::errorText(std::current_exception());
        if (!dialog || !form) co_return;
        showTilloraMessage(form, text, TilloraMessageType::info);
        setSaving(false);
    }
}

} // namespace

// ---- the form ---------------------------------------------------------------------------------

QCoro::Task<> createRecurringTemplate(QPointer<RecurringTemplateForm> form)
{
    if (!form) co_return;
    // Taken once, so the lookup and the create below use the same values even if the form changes
    // during the wait.
    const RecurringExpenseFields fields = form->fields();
    const ExpensesApi api;
    // An earlier create got no answer, so the server may hold the template already. It is looked
    // up first, and when it is found the save counts as done; creating blindly could give the
    // business two equal templates.
    if (form->unconfirmedCreate()) {
        QCoro::Task<std::optional<QJsonObject>> finding = api.findRecurringExpense(fields);
        const std::optional<QJsonObject> held = co_await std::move(finding);
        if (!form) co_return;
        // Cleared once the lookup has answered. When the lookup throws instead, the flag stays and
        // the next try looks again.
        form->setUnconfirmedCreate(false);
        if (held) co_return;
    }
    try {
        QCoro::Task<QJsonObject> creating = api.createRecurringExpense(fields);
        co_await std::move(creating);
    } catch (const ExpensesUnanswered &) {
        // Remembers the open question on the form for the next try, then passes the error on for
        // the caller to show. Other errors skip this block and leave the flag unset, so a retry
        // creates directly.
        if (form) form->setUnconfirmedCreate(true);
        throw;
    }
}

// m_currency is read from m_data, not from the parameter, which has been moved from; for that
// m_data has to be declared ahead of it in the class, since members are initialised in declaration
// order.
RecurringTemplateForm::RecurringTemplateForm(FormData data, bool wide, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_currency(m_data.base)
{
    setObjectName(QStringLiteral("recurringTemplateForm"));
    m_account = m_data.preferredAccountFor(m_currency);

    m_categoryBox = new QComboBox(this);
    m_categoryBox->setObjectName(QStringLiteral("recurringCategory"));
    for (const Choice &c : m_data.categoryChoices())
        m_categoryBox->addItem(c.text, c.id);
    // A combo box picks its first entry when items are added; clearing that avoids showing a type
    // that m_category does not hold.
    m_categoryBox->setCurrentIndex(-1);
    m_currencyBox = new QComboBox(this);
    m_currencyBox->setObjectName(QStringLiteral("recurringCurrency"));
    m_currencyBox->addItems(m_data.currencyOptions());
    m_currencyBox->setCurrentIndex(m_currencyBox->findText(m_currency));
    m_accountBox = new QComboBox(this);
    m_accountBox->setObjectName(QStringLiteral("recurringAccount"));
    if (m_data.activeAccountsOnly) expenses_ui::showAccountEntries(m_accountBox);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("recurringAmount"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_vendor = new QLineEdit(this);
    m_vendor->setObjectName(QStringLiteral("recurringVendor"));
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("recurringNote"));
    m_note->setFixedHeight(64);
    for (QWidget *w : {static_cast<QWidget *>(m_categoryBox), static_cast<QWidget *>(m_currencyBox),
                       static_cast<QWidget *>(m_accountBox), static_cast<QWidget *>(m_amount),
                       static_cast<QWidget *>(m_vendor), static_cast<QWidget *>(m_note)})
        styleTilloraInput(w);

    QWidget *type = expenses_ui::captioned(QStringLiteral("Expense Type"), m_categoryBox);
    QWidget *currency = expenses_ui::captioned(QStringLiteral("Currency"), m_currencyBox);
    // The caption starts empty and its label is kept, because refreshAccounts writes the currency
    // into it. The label must therefore exist before that method is called further down.
    QWidget *account = expenses_ui::captioned(QString(), m_accountBox, &m_accountCaption);
    QWidget *amount = expenses_ui::captioned(QStringLiteral("Amount"), m_amount);
    QWidget *vendor = expenses_ui::captioned(QStringLiteral("Vendor"), m_vendor);
    QWidget *note = expenses_ui::captioned(QStringLiteral("Note"), m_note);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    if (wide) {
        grid->addWidget(type, 0, 0);
        grid->addWidget(currency, 0, 1);
        grid->addWidget(account, 1, 0, 1, 2);
        grid->addWidget(amount, 2, 0);
        grid->addWidget(vendor, 2, 1);
        grid->addWidget(note, 3, 0, 1, 2);
        grid->setColumnMinimumWidth(0, 256);
        grid->setColumnMinimumWidth(1, 256);
    } else {
        int row = 0;
        for (QWidget *cell : {type, currency, account, amount, vendor, note})
            grid->addWidget(cell, row++, 0);
    }
    refreshAccounts();

    // activated comes from the user's choice and not from setCurrentIndex, so the methods that set
    // the boxes from code do not trigger these handlers.
    connect(m_categoryBox, &QComboBox::activated, this,
            [this](int index) { m_category = m_categoryBox->itemData(index).toLongLong(); });
    connect(m_currencyBox, &QComboBox::activated, this,
            [this](int index) { changeCurrency(m_currencyBox->itemText(index)); });
    connect(m_accountBox, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_accountBox->itemData(index);
        if (value.isValid()) m_account = value.toLongLong();
    });
    connect(m_amount, &QLineEdit::textChanged, this, [this] { presentAmount(true); });
    connect(m_amount, &QLineEdit::editingFinished, this, [this] { presentAmount(false); });
}

void RecurringTemplateForm::selectCategory(std::optional<qint64> id)
{
    // Member and box are set together, as the box's handler does not run for a change made in
    // code. An id that has no entry is kept in m_category while the box shows nothing.
    m_category = id;
    m_categoryBox->setCurrentIndex(id ? m_categoryBox->findData(*id) : -1);
}

void RecurringTemplateForm::selectAccount(std::optional<qint64> id)
{
    m_account = id;
    refreshAccounts();
}

void RecurringTemplateForm::changeCurrency(const QString &code)
{
    // The account survives the change when it exists and already uses the new currency. Going from
    // USD to EUR with a USD account chosen, it gives way to the preferred EUR account, or to none.
    m_currency = m_data.normalize(code);
    if (!(m_data.accountExists(m_account) && m_data.accountCurrency(m_account) == m_currency))
        m_account = m_data.preferredAccountFor(m_currency);
    m_currencyBox->setCurrentIndex(m_currencyBox->findText(m_currency));
    refreshAccounts();
    // Whether decimals are kept depends on the currency, so an amount already typed is presented
    // again.
    presentAmount(false);
}

void RecurringTemplateForm::startWith(const QString &currency, std::optional<qint64> account)
{
    // Takes the pair as given, without changeCurrency's search for a fitting account. The code is
    // trimmed and upper-cased first, so " usd" finds an entry USD.
    m_currency = currency.trimmed().toUpper();
    m_account = account;
    // A currency beyond the offered ones gets an entry, as findText would otherwise give -1 and
    // leave the box blank.
    if (m_currencyBox->findText(m_currency) < 0) m_currencyBox->addItem(m_currency);
    m_currencyBox->setCurrentIndex(m_currencyBox->findText(m_currency));
    refreshAccounts();
    presentAmount(false);
}

void RecurringTemplateForm::refreshAccounts()
{
    // Emptying the box does not touch m_account; the choice is looked up again in the new entries
    // below.
    m_accountBox->clear();
    for (const Choice &c : m_data.accountChoices(m_currency)) {
        m_accountBox->addItem(c.text, c.id);
        if (m_data.activeAccountsOnly)
            m_accountBox->setItemData(m_accountBox->count() - 1, m_data.accountCurrency(c.id),
                                      expenses_ui::kAccountCodeRole);
    }
    // With no account, or one that is not among the entries, the box shows nothing. An empty box
    // is disabled as there is nothing to choose.
    m_accountBox->setCurrentIndex(m_account ? m_accountBox->findData(*m_account) : -1);
    m_accountBox->setEnabled(m_accountBox->count() > 0);
    m_accountCaption->setText(QStringLiteral("Default Account (") + m_currency + QLatin1Char(')'));
}

void RecurringTemplateForm::presentAmount(bool typing)
{
    // setText below raises textChanged, which leads back here; the flag ends that inner call.
    if (m_presenting) return;
    const QString current = m_amount->text();
    // Part of the new-expense form's rule: a currency without decimals keeps the whole part.
    const QString next =
        ExpensesNewPage::presentAmount(current, m_data.zeroDecimal(m_currency), typing);
    // Unchanged text is left alone, which also leaves the cursor where the user has it. A
    // rewritten text puts it at the end.
    if (next == current) return;
    m_presenting = true;
    m_amount->setText(next);
    m_amount->setCursorPosition(int(next.size()));
    m_presenting = false;
}

void RecurringTemplateForm::setSaving(bool saving)
{
    for (QWidget *w : {static_cast<QWidget *>(m_categoryBox), static_cast<QWidget *>(m_currencyBox),
                       static_cast<QWidget *>(m_amount), static_cast<QWidget *>(m_vendor),
                       static_cast<QWidget *>(m_note)})
        w->setEnabled(!saving);
    // Released apart from the others: a box without accounts stays disabled after the save too.
    m_accountBox->setEnabled(!saving && m_accountBox->count() > 0);
}

// Gives plain digits for parsing and sending: "1,250." loses the comma and the open point and
// becomes 1250. The commas go after the presenting step, so none it leaves gets through.
QString RecurringTemplateForm::amountText() const
{
    QString text = m_amount->text().trimmed();
    // A currency without decimals takes whole units, rounded half away from zero.
    if (m_data.zeroDecimal(m_currency)) text = ExpensesNewPage::presentAmount(text, true, false);
    text.remove(QLatin1Char(','));
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

// Gives the first thing that stops a save, in the order type, account, currency, amount, or
// nullopt when the form can be sent. saveTemplate asks it before it locks the dialog and creates.
std::optional<QString> RecurringTemplateForm::problem() const
{
    if (!m_category || *m_category <= 0) return m_categoryProblem;
    if (!m_account)
        return QStringLiteral("Please select a ") + m_currency + QStringLiteral(" account");
    // The account may come from startWith or selectAccount, which do not compare it with the
    // currency.
    if (m_data.accountCurrency(m_account) != m_currency)
        return QStringLiteral("Default account must use ") + m_currency;
    const std::optional<Decimal> amount = Decimal::parse(amountText());
    if (!amount || !amount->isPositive()) return QStringLiteral("Enter a valid Amount");
    return std::nullopt;
}

// Checks nothing, so problem has to come back empty first. The amount travels as text and is not
// turned into a floating-point number here; vendor and note are taken as typed.
RecurringExpenseFields RecurringTemplateForm::fields() const
{
    RecurringExpenseFields f;
    f.amount = amountText();
    f.category = m_category;
    f.currency = m_currency;
    f.note = m_note->toPlainText();
    f.payFrom = m_account;
    f.vendor = m_vendor->text();
    return f;
}

QCoro::Task<bool> showRecurringTemplateDialog(QWidget *context, FormData data)
{
    QWidget *window = context ? context->window() : nullptr;
    const bool wide = window && window->width() >= 720;
    auto *form = new RecurringTemplateForm(std::move(data), wide);
    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("New Monthly Expense");
    options.icon = QStringLiteral("event_repeat");
    options.content = form;
    options.maxWidth = wide ? 520 : 420;
    QPointer<RecurringTemplateForm> formGuard(form);
    const QStringList names{QStringLiteral("recurringTemplateDialog"),
                            QStringLiteral("recurringCancel"), QStringLiteral("recurringSave")};
    QCoro::Task<bool> running =
        expenses_ui::runMonthlyDialog(context, options, QStringLiteral("Cancel"), names,
                                      [formGuard](const expenses_ui::MonthlyDialog &d) {
                                          // The save's task is dropped here, so saveTemplate deals
                                          // with failures itself and reports success by accepting
                                          // the dialog.
                                          saveTemplate(d.dialog, formGuard, d.dismiss, d.save);
                                      });
    const bool accepted = co_await std::move(running);
    co_return accepted;
}

// ---- the page ---------------------------------------------------------------------------------

RecurringExpensesPage::RecurringExpensesPage(ExpensesAccess access, QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("recurringExpensesPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The task that load returns is dropped in the callback; load turns its failures into m_error
    // itself.
    expenses_ui::startPage(
        this, m_access.canRecurring(), &m_loading, [this] { render(); }, [this] { load(); });
}

bool RecurringExpensesPage::isWide() const
{
    // Measures the window and not the page, so the choice follows the same width wherever the page
    // sits in it.
    return window()->width() >= kWideWidth;
}

void RecurringExpensesPage::toast(const QString &text)
{
    showTilloraMessage(this, text, TilloraMessageType::info);
}

QCoro::Task<> RecurringExpensesPage::load()
{
    if (!m_access.canRecurring()) co_return;
    QPointer self(this);
    // Each load takes a ticket, and a later load makes it stale. Otherwise a slow old reply could
    // overwrite newer data, for example after two quick switches.
    const int ticket = m_loads.next();
    ++m_loadsStarted;
    m_loading = true;
    m_error.reset();
    render();
    try {
        // All four requests start here, as QCoro tasks run from the call on, so the wait is about
        // that of the slowest.
        QCoro::Task<TilloraCurrencyBundle> bundleTask = TilloraCurrencies::businessBundle();
        QCoro::Task<QList<QJsonObject>> templatesTask = m_api.recurringExpenses();
        QCoro::Task<QList<QJsonObject>> categoriesTask = m_api.categories();
        QCoro::Task<QList<QJsonObject>> accountsTask = m_api.moneyAccounts();
        // Held in locals until all four have come, so a failure in one of them leaves the page's
        // data as it was.
        const TilloraCurrencyBundle bundle = co_await std::move(bundleTask);
        QList<QJsonObject> templates = co_await std::move(templatesTask);
        QList<QJsonObject> categories = co_await std::move(categoriesTask);
        QList<QJsonObject> accounts = co_await std::move(accountsTask);
        // A reply of an older load is dropped: the newest load decides what is shown.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_data.setCurrencies(bundle.settings);
        m_data.categories = std::move(categories);
        m_data.accounts = std::move(accounts);
        m_templates = std::move(templates);
        m_loading = false;
        render();
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_loading = false;
        m_error = expenses_ui::errorText(std::current_exception());
        render();
    }
}

QCoro::Task<> RecurringExpensesPage::toggleActive(QJsonObject t, bool active)
{
    if (!m_access.canRecurring()) {
        toast(QStringLiteral("You do not have permission to manage monthly expenses."));
        co_return;
    }
    const qint64 id = idOf(t.value(QStringLiteral("id"))).value_or(0);
    if (id <= 0 || m_switching.contains(id)) co_return;
    QPointer self(this);
    m_switching.insert(id);
    render();
    try {
        QCoro::Task<> switching = m_api.setRecurringActive(id, active);
        co_await std::move(switching);
        if (!self) co_return;
        // Has to go before load, because load renders and activeSwitch looks at this set.
        m_switching.remove(id);
        QCoro::Task<> loading = load();
        co_await std::move(loading);
    } catch (...) {
        if (!self) co_return;
        m_switching.remove(id);
        // load keeps its failures on the page, so what arrives here is a failure of the change.
        // The redraw enables the switch again.
        render();
        toast(expenses_ui::errorText(std::current_exception()));
    }
}

QCoro::Task<> RecurringExpensesPage::openCreateDialog()
{
    if (!m_access.canRecurring()) {
        toast(QStringLiteral("You do not have permission to manage monthly expenses."));
        co_return;
    }
    QPointer self(this);
    // The dialog gets a copy of m_data, so a load while it is open does not change the choices in
    // the form.
    QCoro::Task<bool> asking = showRecurringTemplateDialog(this, m_data);
    const bool saved = co_await std::move(asking);
    if (!self || !saved) co_return;
    QCoro::Task<> loading = load();
    co_await std::move(loading);
    // Comes after the reload, and also when the reload failed: the template is saved either way.
    if (self) toast(QStringLiteral("Monthly expense saved"));
}

void RecurringExpensesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A rebuild is needed when the width crosses kWideWidth; other resizes just move the floating
    // button.
    if (m_renderedWide != isWide()) render();
    placeFloating();
}

void RecurringExpensesPage::placeFloating()
{
    expenses_ui::placeFloating(this, m_floating, 16);
}

void RecurringExpensesPage::render()
{
    const bool wide = isWide();
    m_renderedWide = wide;
    expenses_ui::replaceBody(this, m_body, buildBody(wide));

    // The narrow layout has no button in its header, so a floating one takes its place. It is kept
    // between renders and removed when the page turns wide; the pointer is cleared at once so that
    // placeFloating does not get a button about to be deleted.
    const bool floating = !wide && m_access.canRecurring();
    if (floating && !m_floating) {
        m_floating = new TilloraButton(
            QStringLiteral("New"), [this] { openCreateDialog(); }, TilloraButtonVariant::primary,
            QStringLiteral("add"), this);
        m_floating->setObjectName(QStringLiteral("recurringNewFloating"));
        m_floating->setButtonHeight(44);
    } else if (!floating && m_floating) {
        m_floating->deleteLater();
        m_floating = nullptr;
    }
    placeFloating();
}

QWidget *RecurringExpensesPage::buildBody(bool wide)
{
    if (!m_access.canRecurring())
        return expenses_ui::unavailablePage(
            QStringLiteral("recurringUnavailable"),
            QStringLiteral("Monthly expenses are not available for this account."));
    QScrollArea *scroll = expenses_ui::transparentScroll(QStringLiteral("recurringScroll"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    // The bottom margin of 96 is larger than the floating button's height of 44, so the last card
    // can be scrolled clear of it.
    column->setContentsMargins(wide ? 16 : 10, wide ? 14 : 10, wide ? 16 : 10, 96);
    column->setSpacing(12);
    column->addWidget(buildHeader(wide, content));
    // The order decides: a load under way hides old rows and errors, an error hides the empty
    // note, and rows come last.
    if (m_loading) {
        auto *panel =
            new TilloraLoadingPanel(QStringLiteral("Loading monthly expenses..."), 220, content);
        panel->setObjectName(QStringLiteral("recurringLoading"));
        column->addWidget(panel);
    } else if (m_error) {
        auto *failure = new TilloraLoadFailurePanel(
            QStringLiteral("Could not load monthly expenses"), 220, content);
        failure->setObjectName(QStringLiteral("recurringFailure"));
        failure->setMessage(*m_error);
        failure->setOnRetry([this] { load(); });
        column->addWidget(failure);
    } else if (m_templates.isEmpty()) {
        auto *empty = new QWidget(content);
        empty->setObjectName(QStringLiteral("recurringEmpty"));
        auto *inner = new QVBoxLayout(empty);
        inner->setContentsMargins(0, 40, 0, 0);
        inner->setSpacing(12);
        auto *text = expenses_ui::label(QStringLiteral("No monthly expenses yet"), 15, 600,
                                        module_kit::muted, empty);
        text->setAlignment(Qt::AlignCenter);
        inner->addWidget(text);
        auto *create = new TilloraButton(
            QStringLiteral("New Monthly"), [this] { openCreateDialog(); },
            TilloraButtonVariant::outline, QStringLiteral("add"), empty);
        create->setObjectName(QStringLiteral("recurringEmptyNew"));
        inner->addWidget(create, 0, Qt::AlignHCenter);
        column->addWidget(empty);
    } else {
        // Table and cards number the rows in this sorted order, not in the server's.
        const QList<QJsonObject> rows = sorted(m_templates);
        column->addWidget(wide ? buildTable(rows, content) : buildCards(rows, content));
    }
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget *RecurringExpensesPage::buildHeader(bool wide, QWidget *parent)
{
    auto *card = expenses_ui::box(QStringLiteral("recurringHeader"), 12, {}, {}, parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    const QColor icon = ThemeController::palette().icon;
    auto *tile = expenses_ui::box(QStringLiteral("recurringHeaderTile"), 10, {}, {}, card);
    expenses_ui::styleBox(tile, 10, expenses_ui::withAlpha(icon, 0.12),
                          expenses_ui::withAlpha(icon, 0.0));
    tile->setFixedSize(42, 42);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new TilloraIcon(QStringLiteral("event_repeat"), 22, false, tile), 0,
                          Qt::AlignCenter);
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(expenses_ui::label(QStringLiteral("Monthly Expenses"), 17, 700, {}, card));
    auto *count =
        expenses_ui::label(countText(int(m_templates.size())), 12, 400, module_kit::muted, card);
    count->setObjectName(QStringLiteral("recurringCount"));
    // A count only of templates that were read: none beside a failure or a first load.
    count->setVisible(!m_error && !(m_loading && m_templates.isEmpty()));
    texts->addWidget(count);
    row->addLayout(texts, 1);
    if (wide) {
        auto *create = new TilloraButton(
            QStringLiteral("New Monthly"), [this] { openCreateDialog(); },
            TilloraButtonVariant::primary, QStringLiteral("add"), card);
        create->setObjectName(QStringLiteral("recurringNew"));
        row->addWidget(create);
    }
    return card;
}

// Shared by table and cards. The template is copied into the handler, as the list of rows ends
// with buildBody, and setChecked does not raise clicked, so putting the switch back starts no
// second change.
QWidget *RecurringExpensesPage::activeSwitch(const QJsonObject &t, int index, QWidget *parent)
{
    auto *toggle = new TilloraSwitch(isActive(t), parent);
    toggle->setObjectName(QStringLiteral("recurringSwitch%1").arg(index));
    const qint64 id = idOf(t.value(QStringLiteral("id"))).value_or(0);
    toggle->setEnabled(!m_switching.contains(id));
    QPointer<TilloraSwitch> guard(toggle);
    connect(toggle, &QAbstractButton::clicked, this, [this, t, guard](bool checked) {
        // The switch shows what the server holds; the reload after the change moves it.
        if (guard) guard->setChecked(!checked);
        toggleActive(t, checked);
    });
    return toggle;
}

QWidget *RecurringExpensesPage::buildTable(const QList<QJsonObject> &rows, QWidget *parent)
{
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    auto *table = new QFrame(parent);
    table->setObjectName(QStringLiteral("recurringTable"));
    expenses_ui::styleBox(table, 10, {}, {});
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    const module_kit::KitColor text = [] { return OperationsThemeColors::operationsText(); };
    const module_kit::KitColor muted = [] { return OperationsThemeColors::operationsMuted(); };

    auto *head = new TableRow(OperationsThemeColors::operationsTableHeader(), table);
    head->setFixedHeight(34);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 1);
    headRow->setSpacing(0);
    for (const Column &c : tableColumns())
        addCell(headRow, c, new CellText(c.heading, 12, 700, text, c.align, nullptr));
    column->addWidget(head);

    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject &t = rows.at(i);
        auto *row = new TableRow(QColor(), table, i + 1 < rows.size());
        row->setObjectName(QStringLiteral("recurringRow%1").arg(i));
        row->setFixedHeight(40);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 1);
        line->setSpacing(0);
        const QList<Column> &c = tableColumns();
        const bool active = isActive(t);
        // Six texts in the order of the first six columns; the amount goes in with the template's
        // own currency code.
        const QString cells[] = {
            QString::number(i + 1),
            nameOf(t),
            categoryNameOf(t),
            accountNameOf(t),
            money.money(TilloraAmount(t.value(QStringLiteral("amount"))),
                        lenient::textForm(t.value(QStringLiteral("currency")))),
            lastDraftOf(t),
        };
        // Position 4 is the amount, set in a heavier weight. The null parents are replaced when
        // addCell puts the cell into its box.
        for (int k = 0; k < 6; ++k) {
            auto *cell =
                new CellText(cells[k], 12.5, k == 4 ? 600 : 400, text, c.at(k).align, nullptr);
            cell->setObjectName(QStringLiteral("recurringCell%1_%2").arg(i).arg(k));
            addCell(line, c.at(k), cell);
        }
        auto *status = new CellText(
            active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE"), 12.5, 700,
            active ? module_kit::KitColor(theme_role::success) : muted, c.at(6).align, nullptr);
        status->setObjectName(QStringLiteral("recurringStatus%1").arg(i));
        addCell(line, c.at(6), status);
        addCell(line, c.at(7), activeSwitch(t, i, nullptr));
        column->addWidget(row);
    }
    return table;
}

QWidget *RecurringExpensesPage::buildCards(const QList<QJsonObject> &rows, QWidget *parent)
{
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("recurringCards"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const module_kit::KitColor text = [] { return OperationsThemeColors::operationsText(); };
    const module_kit::KitColor muted = [] { return OperationsThemeColors::operationsMuted(); };
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject &t = rows.at(i);
        auto *card = expenses_ui::box(QStringLiteral("recurringCard%1").arg(i), 10, {}, {}, list);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        // Cards have no number column, so the number is part of the title, "1. " for the first.
        auto *title = new CellText(QString::number(i + 1) + QStringLiteral(". ") + nameOf(t), 14,
                                   700, text, Qt::AlignLeft, card);
        title->setObjectName(QStringLiteral("recurringCardTitle%1").arg(i));
        texts->addWidget(title);
        texts->addWidget(new CellText(categoryNameOf(t) + QStringLiteral(" • ") + accountNameOf(t),
                                      12, 400, muted, Qt::AlignLeft, card));
        auto *amount =
            new CellText(money.money(TilloraAmount(t.value(QStringLiteral("amount"))),
                                     lenient::textForm(t.value(QStringLiteral("currency")))),
                         13, 700, text, Qt::AlignLeft, card);
        amount->setObjectName(QStringLiteral("recurringCardAmount%1").arg(i));
        texts->addWidget(amount);
        row->addLayout(texts, 1);
        row->addWidget(activeSwitch(t, i, card), 0, Qt::AlignVCenter);
        column->addWidget(card);
    }
    return list;
}

} // namespace mirvanto
