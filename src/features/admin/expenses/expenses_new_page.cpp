/*
 * Shows and saves the form for one expense, new or filled from a list row. The constructor builds
 * a stack of loading, error and form views and queues load(), which reads currencies, categories
 * and accounts together and then fills the form. Category, currency and account live in members;
 * the boxes are rebuilt from those members, so a change sets the member first and refreshes the
 * box afterwards. save() checks the members, creates or updates the draft and may approve it,
 * remembering the draft's id so that another try goes on with the same expense. After each wait
 * that precedes a use of the page's state in load(), a ticket tells whether a newer load has taken
 * over.
 */
#include "features/admin/expenses/expenses_new_page.h"

#include "core/currency/tillora_currency_state.h"
#include "core/theme/theme_roles.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/limited_wait.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_ui.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_feedback.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>

#include <QVBoxLayout>
#include <exception>
#include <memory>

namespace mirvanto {

namespace {

// How long a create may take before what it made is looked for.
constexpr int kCreateWait = 25000;

// Takes its arguments by value and writes the answer to a shared object, so the coroutine's frame
// owns what it needs and refers neither to the page nor to locals of save().
QCoro::Task<> createInto(ExpensesApi api, ExpenseFields fields, std::shared_ptr<QJsonObject> out)
{
    QCoro::Task<QJsonObject> creating = api.createExpense(std::move(fields));
    *out = co_await std::move(creating);
}

// Groups by three without reading the digits as a number (no length limit).
QString groupedDigits(const QString &digits)
{
    QString grouped;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: "1234567"
        // gets one before index 1 (six left) and index 4 (three left), giving "1,234,567". The
        // test on i keeps "123" from starting with a comma.
        if (i > 0 && (n - i) % 3 == 0) grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return grouped;
}

// Tells a create that may have reached the server from one that was refused. The stored exception
// is thrown again so that its type can be matched; anything other than ExpensesUnanswered is left
// to the timeout test.
bool unanswered(const std::exception_ptr &error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ExpensesUnanswered &) {
        return true;
    } catch (...) {
    }
    return HttpFailure::isTimeout(error);
}

// Item data of the "Add new Category" entry. It is negative because save() takes category ids
// above zero only, so it cannot be mistaken for one that can be saved.
constexpr qint64 kAddCategory = -1;

// Reads an id sent as a number or as text: 42 and " 42 " both give 42, while text that is not a
// whole number gives no id. A number with a fraction is cut towards zero.
std::optional<qint64> idOf(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = lenient::textForm(v).trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

// The order of the keys is their priority: a blank or missing value falls through to the next key,
// and the result is empty when none has text.
QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString t = lenient::toTrimmedString(o.value(QLatin1String(key)));
        if (!t.isEmpty()) return t;
    }
    return {};
}

} // namespace

// An empty row is what marks the form as a new expense rather than the list's editor.
ExpensesNewPage::ExpensesNewPage(ExpensesAccess access, QWidget *parent)
    : ExpensesNewPage(std::move(access), QJsonObject(), parent)
{}

// Any row with content turns on the editor mode, even one without an id. Members are initialised
// in the order of their declaration, so m_editor has to be declared ahead of m_row, or it would
// test a row that has already been moved from.
ExpensesNewPage::ExpensesNewPage(ExpensesAccess access, QJsonObject row, QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
    , m_editor(!row.isEmpty())
    , m_row(std::move(row))
{
    if (m_editor) {
        // An id of zero or less counts as none: the editor then says "New Expense", asks for the
        // right to create and sends a create instead of an update.
        const auto id = idOf(m_row.value(QStringLiteral("id")));
        if (id && *id > 0) m_expenseId = id;
    }
    setObjectName(QStringLiteral("expensesNewPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_loadingView = new TilloraLoadingPanel(QStringLiteral("Loading expense form..."), 260);
    m_stack->addWidget(m_loadingView);

    m_errorView = new QWidget;
    auto *errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setContentsMargins(16, 16, 16, 16);
    auto *errorBox = expenses_ui::box(QStringLiteral("expensesNewLoadError"), 10);
    expenses_ui::styleBox(errorBox, 10, expenses_ui::withAlpha(theme_role::danger(), 0.08),
                          expenses_ui::withAlpha(theme_role::danger(), 0.4));
    auto *errorLayout = new QVBoxLayout(errorBox);
    auto *errorText = expenses_ui::label(QString(), 13, 500, theme_role::danger, errorBox);
    errorText->setObjectName(QStringLiteral("expensesNewLoadErrorText"));
    errorText->setWordWrap(true);
    m_errorText = errorText;
    errorLayout->addWidget(errorText);
    errorColumn->addWidget(errorBox);
    auto *retry = new TilloraButton(
        QStringLiteral("Retry"), [this] { load(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"));
    retry->setObjectName(QStringLiteral("expensesNewRetry"));
    auto *errorButtons = new QHBoxLayout;
    errorButtons->addWidget(retry);
    auto *closeFromError = new TilloraButton(
        QStringLiteral("Close"), [this] { Q_EMIT closeRequested(); }, TilloraButtonVariant::ghost);
    errorButtons->addWidget(closeFromError);
    errorButtons->addStretch(1);
    errorColumn->addLayout(errorButtons);
    errorColumn->addStretch(1);
    m_stack->addWidget(m_errorView);

    buildForm();
    m_stack->setCurrentWidget(m_loadingView);
    // The load starts from the event loop, once the constructor is done. With the page as the
    // timer's context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { load(); });
}

// Builds the widgets once, before any data is there; load() fills the boxes later. m_editor and
// m_expenseId must be settled by now, because the heading, the captions and the buttons are chosen
// from them and are not rebuilt.
void ExpensesNewPage::buildForm()
{
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(16, 16, 16, 16);
    auto *card = expenses_ui::box(QStringLiteral("expensesNewCard"), 12);
    card->setMaximumWidth(620);
    // As wide as the dialog allows (up to 620 px) and centred, never as narrow as its fields.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The card takes the room up to its maximum; what is left goes to both sides alike.
    auto *centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    centre->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    centre->addWidget(card);
    centre->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    holderLayout->addLayout(centre);
    holderLayout->addStretch(1);
    // The dialog is as high as the whole form (buttons included) and scrolls only on a low
    // window.
    auto *scroll = new TilloraFitScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_formView = scroll;

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    const QString heading =
        m_editor && m_expenseId ? QStringLiteral("Edit Expense") : QStringLiteral("New Expense");
    auto *title = expenses_ui::label(heading, 18, 700, {}, card);
    title->setObjectName(QStringLiteral("expensesNewTitle"));
    column->addWidget(title);

    m_categoryBox = new QComboBox(card);
    m_categoryBox->setObjectName(QStringLiteral("expenseCategory"));
    m_currencyBox = new QComboBox(card);
    m_currencyBox->setObjectName(QStringLiteral("expenseCurrency"));
    m_date = new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), card);
    m_date->setObjectName(QStringLiteral("expenseDate"));
    m_date->setReadOnly(true);
    // The field is read-only, so a date comes from the picker; eventFilter() opens it on a mouse
    // press.
    m_date->installEventFilter(this);
    m_accountBox = new QComboBox(card);
    m_accountBox->setObjectName(QStringLiteral("expensePayFrom"));
    if (m_editor) expenses_ui::showAccountEntries(m_accountBox);
    m_amount = new QLineEdit(card);
    m_amount->setObjectName(QStringLiteral("expenseAmount"));
    m_vendor = new QLineEdit(card);
    m_vendor->setObjectName(QStringLiteral("expenseVendor"));
    m_reference = new QLineEdit(card);
    m_reference->setObjectName(QStringLiteral("expenseReference"));
    m_note = new QPlainTextEdit(card);
    m_note->setObjectName(QStringLiteral("expenseNote"));
    m_note->setFixedHeight(72);
    for (QWidget *w : {static_cast<QWidget *>(m_categoryBox), static_cast<QWidget *>(m_currencyBox),
                       static_cast<QWidget *>(m_date), static_cast<QWidget *>(m_accountBox),
                       static_cast<QWidget *>(m_amount), static_cast<QWidget *>(m_vendor),
                       static_cast<QWidget *>(m_reference), static_cast<QWidget *>(m_note)})
        styleTilloraInput(w);

    // The order is relied on by placeFields(), which addresses the cells by index: 1 is the
    // currency, 2 the date, 3 the amount, and from 4 on they take a full row.
    m_cells = {
        expenses_ui::captioned(QStringLiteral("Category"), m_categoryBox),
        expenses_ui::captioned(QStringLiteral("Currency"), m_currencyBox),
        expenses_ui::captioned(QStringLiteral("Date"), m_date),
        expenses_ui::captioned(QStringLiteral("Amount (10.00)"), m_amount, &m_amountCaption),
        expenses_ui::captioned(QStringLiteral("Pay From Account"), m_accountBox, &m_accountCaption),
        expenses_ui::captioned(QStringLiteral("Vendor"), m_vendor),
        expenses_ui::captioned(m_editor ? QStringLiteral("Reference / Payment Message")
                                        : QStringLiteral("Reference"),
                               m_reference),
        expenses_ui::captioned(QStringLiteral("Note"), m_note),
    };
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(10);
    column->addLayout(m_grid);
    // Starts with the wide arrangement and sets m_compact to match, which resizeEvent() then
    // compares with.
    placeFields(false);
    if (m_editor) {
        // The list's editor says where the money goes once the expense is approved.
        m_accountNote = expenses_ui::label(
            QStringLiteral("The approved amount is deducted from the selected account "
                           "immediately."),
            12, 400, module_kit::muted, card);
        m_accountNote->setObjectName(QStringLiteral("expenseAccountNote"));
        m_accountNote->setWordWrap(true);
        m_accountNote->setVisible(false);
        column->addWidget(m_accountNote);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *close = new TilloraButton(
        m_editor ? QStringLiteral("Cancel") : QStringLiteral("Close"),
        [this] { Q_EMIT closeRequested(); }, TilloraButtonVariant::ghost);
    close->setObjectName(QStringLiteral("expenseClose"));
    buttons->addWidget(close);
    buttons->addStretch(1);
    // The editor has a single save button because save() never approves from it. In the
    // new-expense form, those who may approve get a draft button and an approving one, others just
    // the draft. m_buttons collects what setSaving() has to lock, the closing button included.
    if (m_editor) {
        auto *saveButton = new TilloraButton(
            m_expenseId ? QStringLiteral("Update Expense") : QStringLiteral("Save Expense"),
            [this] { save(false); }, TilloraButtonVariant::primary);
        saveButton->setObjectName(QStringLiteral("expenseSave"));
        buttons->addWidget(saveButton);
        m_buttons = {saveButton, close};
    } else if (m_access.canApprove()) {
        auto *draft = new TilloraButton(
            QStringLiteral("Save Draft"), [this] { save(false); }, TilloraButtonVariant::outline);
        draft->setObjectName(QStringLiteral("expenseSaveDraft"));
        auto *approve = new TilloraButton(
            QStringLiteral("Approve & Pay"), [this] { save(true); }, TilloraButtonVariant::primary,
            QStringLiteral("verified"));
        approve->setObjectName(QStringLiteral("expenseApprovePay"));
        buttons->addWidget(draft);
        buttons->addWidget(approve);
        m_buttons = {draft, approve, close};
    } else {
        auto *saveButton = new TilloraButton(
            QStringLiteral("Save Expense"), [this] { save(false); }, TilloraButtonVariant::primary);
        saveButton->setObjectName(QStringLiteral("expenseSave"));
        buttons->addWidget(saveButton);
        m_buttons = {saveButton, close};
    }
    column->addLayout(buttons);
    m_stack->addWidget(m_formView);

    // Each change of the text regroups it; leaving the field passes false, which also rounds away
    // the decimals of a currency that has none.
    connect(m_amount, &QLineEdit::textChanged, this, [this] { syncAmountPresentation(); });
    connect(m_amount, &QLineEdit::editingFinished, this, [this] { syncAmountPresentation(false); });
    // QComboBox::activated comes from the user's choice and not from setCurrentIndex(), so the
    // refresh methods can rebuild the boxes without running these handlers.
    connect(m_categoryBox, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_categoryBox->itemData(index);
        if (value.toLongLong() == kAddCategory) {
            // The box already shows the "add" entry as chosen. Rebuilding it brings back the
            // category held in m_category, which stays in place if the dialog is cancelled.
            refreshCategories();
            addNewCategory();
            return;
        }
        m_category = value.toLongLong();
    });
    connect(m_currencyBox, &QComboBox::activated, this,
            [this](int index) { changeCurrency(m_currencyBox->itemText(index)); });
    connect(m_accountBox, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_accountBox->itemData(index);
        // An entry without data leaves the earlier account as it was.
        if (value.isValid()) m_account = value.toLongLong();
        showAccountNote();
    });
}

// Moves the same cells between one column and the wide grid. Removing a cell from the layout does
// not delete it or change its parent, so the typed values stay.
void ExpensesNewPage::placeFields(bool compact)
{
    for (QWidget *cell : m_cells)
        m_grid->removeWidget(cell);
    // A column's stretch belongs to the grid and outlives the removed cells, so what the wide
    // arrangement set is cleared before either one is built.
    for (int c = 0; c < 3; ++c) {
        m_grid->setColumnStretch(c, 0);
        m_grid->setColumnMinimumWidth(c, 0);
    }
    if (compact) {
        for (int i = 0; i < m_cells.size(); ++i)
            m_grid->addWidget(m_cells[i], i, 0, 1, 3);
        // setFixedWidth() in the wide arrangement sets both the minimum and the maximum width, so
        // both have to be undone for the cells to fill the row.
        m_cells[1]->setMinimumWidth(0);
        m_cells[1]->setMaximumWidth(QWIDGETSIZE_MAX);
        m_cells[2]->setMinimumWidth(0);
        m_cells[2]->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        // Category (the rest of the row) beside Currency (180); Date (180) beside the amount.
        m_grid->addWidget(m_cells[0], 0, 0, 1, 2);
        m_grid->addWidget(m_cells[1], 0, 2);
        m_grid->addWidget(m_cells[2], 1, 0);
        m_grid->addWidget(m_cells[3], 1, 1, 1, 2);
        m_cells[1]->setFixedWidth(180);
        m_cells[2]->setFixedWidth(180);
        // The first four cells fill rows 0 and 1, hence the offset of two: cell 4 goes to row 2
        // and cell 7 to row 5.
        for (int i = 4; i < m_cells.size(); ++i)
            m_grid->addWidget(m_cells[i], i - 2, 0, 1, 3);
        // The middle column takes the spare width. Category and the amount both span it, so they
        // grow while the two cells of 180 keep their size.
        m_grid->setColumnStretch(1, 1);
    }
    m_compact = compact;
}

// Picks the arrangement from two widths, that of the window and that of the form. A form 419 px
// wide is compact in a window of any width, and one of 420 px is compact only if the window is
// below kCompactWidth.
void ExpensesNewPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The screen decides, not the dialog: a 700 px dialog in a wide window puts fields side by
    // side, and the fields hold their widths down to a 420 px form.
    // A dialog that is a window of its own stands for the window under it.
    const QWidget *screen = window();
    // A page that is its own window is measured as it is; a dialog without a parent widget is too.
    if (screen && screen != this && screen->parentWidget())
        screen = screen->parentWidget()->window();
    const int screenWidth = screen ? screen->width() : event->size().width();
    const bool compact = screenWidth < kCompactWidth || event->size().width() < 420;
    // The cells are moved only when the answer changes, not at each step of a resize.
    if (compact != m_compact) placeFields(compact);
}

// Swallows the press on the date field after opening the picker. While a save runs, the press goes
// through to the read-only field and the date stays as it was sent.
bool ExpensesNewPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_date && event->type() == QEvent::MouseButtonPress && !m_saving) {
        pickDate();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The answer follows m_currency, so code that changes the currency calls syncAmountPresentation()
// afterwards to bring the typed amount into the matching form.
bool ExpensesNewPage::zeroDecimal() const
{
    return TilloraCurrencies::decimalPlacesFor(m_currency) == 0;
}

// Turns an amount into the text the field shows. With decimals it only loses its commas; without
// them it becomes grouped whole units, so "1234.5" gives "1,235", or "1,234.5" while keepPoint
// holds the decimals. It works on characters throughout, so long amounts lose no precision.
QString ExpensesNewPage::presentAmount(const QString &text, bool zeroDecimal, bool keepPoint)
{
    if (!zeroDecimal) {
        // Commas can be left over from a currency without decimals: "1,235" becomes "1235" once
        // the currency changes to one that has them. Text without commas is returned untouched, an
        // unfinished "12." included.
        if (!text.contains(QLatin1Char(','))) return text;
        QString t = text;
        return t.remove(QLatin1Char(','));
    }
    // Whole units, rounded half away from zero: "12.50" is thirteen, not one thousand two
    // hundred and fifty.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point >= 0 ? text.left(point) : text;
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // Keeping just the digits drops the commas of an earlier grouping, so text that is already
    // grouped can be passed in again and comes out the same.
    QString digits;
    for (const QChar c : whole)
        if (isDigit(c)) digits += c;
    if (keepPoint && point >= 0) {
        // While the user types, the decimals stay as typed; they are rounded when the field is
        // left, the currency changes or the form is saved.
        QString decimals;
        for (const QChar c : text.mid(point + 1))
            if (isDigit(c)) decimals += c;
        // "007" becomes "7", but the last digit is kept so that "0.5" does not lose its zero. A
        // text that starts with the point, such as ".5", gets a zero in front.
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        if (digits.isEmpty()) digits = QStringLiteral("0");
        return groupedDigits(digits) + QLatin1Char('.') + decimals;
    }
    // The first decimal alone decides the rounding: "12.49" stays 12 and "12.50" becomes 13. No
    // digit after the point means nothing to round, so "12." is 12.
    QChar firstDecimal;
    if (point >= 0) {
        for (const QChar c : text.mid(point + 1))
            if (isDigit(c)) {
                firstDecimal = c;
                break;
            }
    }
    const bool roundsUp = !firstDecimal.isNull() && firstDecimal >= QLatin1Char('5');
    // With no whole part, ".4" must come out as "0" and not as an empty field; ".5" goes on from
    // this zero to "1".
    if (!firstDecimal.isNull() && digits.isEmpty()) digits = QStringLiteral("0");
    if (roundsUp) {
        // Add one to the digit text itself (no length limit).
        qsizetype i = digits.size() - 1;
        // Nines turn to zero from the right until another digit can take the carry: "199" becomes
        // "200". If all of them were nines, a one goes in front, so "999" becomes "1000".
        while (i >= 0 && digits[i] == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i >= 0)
            digits[i] = QChar(digits[i].unicode() + 1);
        else
            digits.prepend(QLatin1Char('1'));
    }
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // Text without digits stays empty and does not turn into zero, so the user can clear the
    // field.
    if (digits.isEmpty()) return {};
    return groupedDigits(digits);
}

// Rewrites the amount field in the form its currency asks for. setText() emits textChanged, which
// is connected to this method, so m_syncGuard stops the call from entering itself.
void ExpensesNewPage::syncAmountPresentation(bool typing)
{
    if (m_syncGuard) return;
    const QString current = m_amount->text();
    const QString next = presentAmount(current, zeroDecimal(), typing);
    // An unchanged text is left alone, which also leaves the cursor where the user put it; a
    // rewritten one gets the cursor at its end.
    if (next == current) return;
    m_syncGuard = true;
    m_amount->setText(next);
    m_amount->setCursorPosition(int(next.size()));
    m_syncGuard = false;
}

// The new-expense form takes accounts as they come, while the editor leaves out those that are not
// active.
bool ExpensesNewPage::usable(const QJsonObject &account) const
{
    return !m_editor || TilloraMoneyAccounts::isActive(account);
}

// Maps a code to one the form can work with and falls back to the base currency. It reads m_base,
// m_enabled, m_rowCurrency and m_accounts, so load() sets these before calling it.
QString ExpensesNewPage::normalizeCurrency(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty()) return m_base;
    if (m_enabled.contains(c)) return c;
    if (m_editor) {
        // The row keeps its own currency (it is never relabelled as the base).
        if (c == m_rowCurrency) return c;
        for (const QJsonObject &account : m_accounts)
            if (usable(account) &&
                TilloraMoneyAccounts::currencyCode(account, m_base).trimmed().toUpper() == c)
                return c;
    }
    return m_base;
}

// Collects the codes offered in the currency box. The editor adds those of its row and of the
// active accounts, so a row in a currency that is no longer enabled can still pass the check in
// save().
QStringList ExpensesNewPage::currencyOptions() const
{
    QStringList candidates{m_base};
    if (m_secondary) candidates << *m_secondary;
    candidates << m_enabled;
    if (m_editor) {
        for (const QJsonObject &account : m_accounts)
            if (usable(account)) candidates << TilloraMoneyAccounts::currencyCode(account, m_base);
        if (!m_rowCurrency.isEmpty()) candidates << m_rowCurrency;
    }
    return TilloraCurrencyState::normalizeCodes(candidates);
}

// No id, an unknown id and an account without a code all answer with the base currency. An unknown
// account would therefore seem to match when the base is chosen, which is why load() and
// changeCurrency() ask accountExists() first.
QString ExpensesNewPage::accountCurrency(std::optional<qint64> id) const
{
    if (!id) return m_base;
    for (const QJsonObject &account : m_accounts) {
        if (idOf(account.value(QStringLiteral("id"))) != id) continue;
        const QString code = TilloraMoneyAccounts::currencyCode(account).trimmed().toUpper();
        return code.isEmpty() ? m_base : code;
    }
    return m_base;
}

// Takes the first usable account in the order of the loaded list. The code goes through
// normalizeCurrency() first, so a currency the form does not know looks for an account in the base
// currency; nothing is returned when no account matches.
std::optional<qint64> ExpensesNewPage::preferredAccountFor(const QString &currency) const
{
    const QString code = normalizeCurrency(currency);
    for (const QJsonObject &account : m_accounts) {
        const auto id = idOf(account.value(QStringLiteral("id")));
        if (!id || !usable(account)) continue;
        const QString own = TilloraMoneyAccounts::currencyCode(account, m_base).trimmed().toUpper();
        if (own == code) return id;
    }
    return std::nullopt;
}

// In the editor an account that is not active counts as missing, so load() and changeCurrency()
// replace it with a preferred one.
bool ExpensesNewPage::accountExists(qint64 id) const
{
    for (const QJsonObject &account : m_accounts)
        if (usable(account) && idOf(account.value(QStringLiteral("id"))) == id) return true;
    return false;
}

// Builds the text of an entry in the account box: name, balance and symbol, in an order that
// differs between the two forms. An account without a name, label or code is called by its id.
QString ExpensesNewPage::accountLabel(const QJsonObject &account) const
{
    QString name = firstText(account, {"name", "label", "code"});
    if (name.isEmpty())
        name = QStringLiteral("Account ") +
               QString::number(idOf(account.value(QStringLiteral("id"))).value_or(0));
    const QString code = TilloraMoneyAccounts::currencyCode(account, m_base).trimmed().toUpper();
    const Decimal balance =
        lenient::toDecimalStrippingCommas(account.value(QStringLiteral("balance")));
    // The places are held between 0 and 4, so a currency that reports 6 shows 4.
    const int decimals = qBound(0, TilloraCurrencies::decimalPlacesFor(code), 4);
    const QString amount = balance.groupedFixed(decimals);
    // The business's own symbol for the code comes first, then the base symbol if this is the base
    // currency, then the default one.
    QString symbol = m_symbols.value(code).trimmed();
    if (symbol.isEmpty() && code == m_base) symbol = m_baseSymbol.trimmed();
    if (symbol.isEmpty()) symbol = TilloraCurrencies::defaultSymbolFor(code);
    if (m_editor) // the list's editor: the name, then the balance with the symbol first
        return name + QStringLiteral("  ·  Balance ") + (symbol.isEmpty() ? code : symbol) +
               QLatin1Char(' ') + amount;
    return name + QLatin1Char(' ') + amount + QLatin1Char(' ') + symbol;
}

// Rebuilds the box from m_categories and selects m_category again, without changing either. The
// "add" entry is there just for those who may manage categories.
void ExpensesNewPage::refreshCategories()
{
    m_filling = true;
    m_categoryBox->clear();
    if (m_access.canCategories())
        m_categoryBox->addItem(TilloraIcons::icon(QStringLiteral("add")),
                               QStringLiteral("Add new Category"), kAddCategory);
    for (const QJsonObject &category : m_categories) {
        QString text = firstText(category, {"name", "label"});
        const QString code = lenient::toTrimmedString(category.value(QStringLiteral("code")));
        if (!code.isEmpty()) text += QStringLiteral(" (") + code + QLatin1Char(')');
        // A category without a readable id is listed with 0, which save() turns down as no
        // category.
        m_categoryBox->addItem(text, idOf(category.value(QStringLiteral("id"))).value_or(0));
    }
    // findData() gives -1 for an id that is not in the list, and that index leaves the box with
    // nothing selected.
    const int index = m_category ? m_categoryBox->findData(*m_category) : -1;
    m_categoryBox->setCurrentIndex(index);
    m_filling = false;
}

void ExpensesNewPage::refreshCurrencies()
{
    m_currencyBox->clear();
    m_currencyBox->addItems(currencyOptions());
    m_currencyBox->setCurrentIndex(m_currencyBox->findText(m_currency));
}

// Lists just the usable accounts in m_currency, so the currency and the account have to be settled
// before the call. The captions above the account and the amount change here too, as both depend
// on the currency.
void ExpensesNewPage::refreshAccounts()
{
    m_accountBox->clear();
    for (const QJsonObject &account : m_accounts) {
        const auto id = idOf(account.value(QStringLiteral("id")));
        if (!id || !usable(account)) continue;
        const QString own = TilloraMoneyAccounts::currencyCode(account, m_base).trimmed().toUpper();
        if (own != m_currency) continue;
        m_accountBox->addItem(accountLabel(account), *id);
        if (m_editor)
            m_accountBox->setItemData(m_accountBox->count() - 1, own,
                                      expenses_ui::kAccountCodeRole);
    }
    // The box is off when the currency has no account to offer, and stays off if it is rebuilt
    // while a save runs.
    m_accountBox->setEnabled(m_accountBox->count() > 0 && !m_saving);
    m_accountBox->setCurrentIndex(m_account ? m_accountBox->findData(*m_account) : -1);
    if (QLabel *caption = m_accountCaption)
        caption->setText(QStringLiteral("Pay From Account (") + m_currency + QLatin1Char(')'));
    // setCurrentIndex() does not emit activated, so the note has to be brought up to date by hand.
    showAccountNote();
    if (QLabel *caption = m_amountCaption)
        caption->setText(zeroDecimal() ? QStringLiteral("Amount (10,000)")
                                       : QStringLiteral("Amount (10.00)"));
}

// The note exists in the editor alone, hence the test; it shows as long as an account is selected.
void ExpensesNewPage::showAccountNote()
{
    if (m_accountNote) m_accountNote->setVisible(m_accountBox->currentIndex() >= 0);
}

void ExpensesNewPage::selectCategory(std::optional<qint64> id)
{
    m_category = id;
    refreshCategories();
}

// Leaves the currency as it is. An account in another currency is not in the rebuilt list, so the
// box shows no selection, and save() refuses it.
void ExpensesNewPage::selectAccount(std::optional<qint64> id)
{
    m_account = id;
    refreshAccounts();
}

// Sets the currency, then an account that fits it, and only then the boxes that show both. The
// current account stays if it already uses the new currency. The amount is rounded too: "12.50"
// becomes "13" in a currency without decimals.
void ExpensesNewPage::changeCurrency(const QString &code)
{
    // From here on a reload keeps the user's currency and does not go back to the base.
    m_currencyPicked = true;
    m_currency = normalizeCurrency(code);
    if (!(m_account && accountExists(*m_account) && accountCurrency(m_account) == m_currency))
        m_account = preferredAccountFor(m_currency);
    refreshCurrencies();
    refreshAccounts();
    syncAmountPresentation(false);
}

void ExpensesNewPage::toast(const QString &text)
{
    showTilloraMessage(this, text, TilloraMessageType::info);
}

// Reads all the form needs and shows it, or shows the error view with its retry button. It can run
// again at any time: each run takes a new ticket, and a run that is no longer the newest leaves
// the page alone, whether it succeeded or failed.
QCoro::Task<> ExpensesNewPage::load()
{
    QPointer self(this);
    const int ticket = ++m_loads;
    m_loading = true;
    m_loadError.clear();
    m_stack->setCurrentWidget(m_loadingView);
    try {
        // QCoro tasks start when they are called, so the three requests run side by side; awaiting
        // each call in turn would add up their times.
        QCoro::Task<TilloraCurrencyBundle> bundleTask = TilloraCurrencies::businessBundle();
        QCoro::Task<QList<QJsonObject>> categoriesTask = m_api.categories();
        QCoro::Task<QList<QJsonObject>> accountsTask = m_api.moneyAccounts();
        const TilloraCurrencyBundle bundle = co_await std::move(bundleTask);
        QList<QJsonObject> categories = co_await std::move(categoriesTask);
        QList<QJsonObject> accounts = co_await std::move(accountsTask);
        // The page may have been destroyed during the waits, so self is tested before any member
        // is read. Members are set only after this point, so a load that failed or was overtaken
        // leaves no half-new data.
        if (!self || ticket != m_loads) co_return;
        const TilloraBusinessCurrencySettings &s = bundle.settings;
        m_base = s.baseCurrency.trimmed().toUpper();
        if (m_base.isEmpty()) m_base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
        m_secondary = s.secondaryCurrency;
        // Codes are trimmed, put in capitals and listed once, and the base is added in front if it
        // is missing. With base "GBP", the codes "usd", " USD" and "eur" give GBP, USD, EUR.
        QStringList enabled;
        for (const QString &code : s.enabledCurrencies) {
            const QString c = code.trimmed().toUpper();
            if (!c.isEmpty() && !enabled.contains(c)) enabled << c;
        }
        if (enabled.isEmpty()) enabled << m_base;
        if (!enabled.contains(m_base)) enabled.prepend(m_base);
        m_enabled = enabled;
        m_symbols = s.currencySymbols;
        m_baseSymbol = s.baseCurrencySymbol;
        m_categories = std::move(categories);
        m_accounts = std::move(accounts);
        // Comes after m_base, which is used for a row without a currency, and before
        // normalizeCurrency(), which needs the row's currency in order to keep it.
        if (m_editor && m_loads == ticket && !m_row.isEmpty()) fillFromRow();
        // A new expense starts in the business's base currency until the user picks another.
        if (!m_editor && !m_currencyPicked) m_currency = m_base;
        m_currency = normalizeCurrency(m_currency);
        // Keeps the chosen account if it still exists and uses the form's currency, otherwise
        // takes the first one that does. This also replaces a row's account that is no longer
        // active.
        if (!(m_account && accountExists(*m_account) && accountCurrency(m_account) == m_currency))
            m_account = preferredAccountFor(m_currency);
        m_loading = false;
        refreshCategories();
        refreshCurrencies();
        refreshAccounts();
        syncAmountPresentation();
        m_stack->setCurrentWidget(m_formView);
    } catch (...) {
        if (!self || ticket != m_loads) co_return;
        m_loadError = QStringLiteral("Load failed: ") +
                      tilloraErrorMessage(std::current_exception(), QStringLiteral("failed"));
        if (auto *label = qobject_cast<QLabel *>(m_errorText)) label->setText(m_loadError);
        m_loading = false;
        m_stack->setCurrentWidget(m_errorView);
    }
}

// Moves the row's values into the members and fields. load() refreshes the boxes afterwards, so
// only the plain fields are written here.
void ExpensesNewPage::fillFromRow()
{
    m_category = idOf(m_row.value(QStringLiteral("category")));
    // The category arrives either as a plain id or as an object that holds one: 7 and {"id": 7}
    // both select category 7.
    if (m_row.value(QStringLiteral("category")).isObject())
        m_category =
            idOf(m_row.value(QStringLiteral("category")).toObject().value(QStringLiteral("id")));
    m_account = idOf(m_row.value(QStringLiteral("pay_from")));
    m_rowCurrency = lenient::toTrimmedString(m_row.value(QStringLiteral("currency"))).toUpper();
    m_currency = m_rowCurrency.isEmpty() ? m_base : m_rowCurrency;
    // The text is already in the form the row's currency asks for, rounded where it has no
    // decimals, so the guard keeps textChanged from working on it again.
    m_syncGuard = true;
    m_amount->setText(presentAmount(lenient::textForm(m_row.value(QStringLiteral("amount"))),
                                    TilloraCurrencies::decimalPlacesFor(m_currency) == 0, false));
    m_syncGuard = false;
    m_vendor->setText(lenient::textForm(m_row.value(QStringLiteral("vendor"))));
    m_reference->setText(lenient::textForm(m_row.value(QStringLiteral("reference"))));
    m_note->setPlainText(lenient::textForm(m_row.value(QStringLiteral("note"))));
    const QString date = lenient::toTrimmedString(m_row.value(QStringLiteral("expense_date")));
    // A row without a date keeps today's, which buildForm() put in.
    if (!date.isEmpty()) m_date->setText(date);
    // The id was taken in the constructor and m_editor stays set, so emptying the row loses
    // neither. load() sees the empty row and does not fill the form a second time.
    m_row = QJsonObject(); // filled once; a reload keeps what the user changed
}

QCoro::Task<> ExpensesNewPage::pickDate()
{
    QPointer self(this);
    const QDate today = QDate::currentDate();
    // The new-expense form opens the picker on its date; the list's editor always on today.
    QDate initial =
        m_editor ? today : QDate::fromString(m_date->text(), QStringLiteral("yyyy-MM-dd"));
    // Text that is not a yyyy-MM-dd date gives an invalid QDate, and the picker then opens on
    // today.
    if (!initial.isValid()) initial = today;
    QCoro::Task<std::optional<QDate>> picking =
        showTilloraDatePicker(this, QDate(today.year() - 2, 1, 1), initial, today);
    const std::optional<QDate> picked = co_await std::move(picking);
    // A picker closed without a choice leaves the date as it was.
    if (!self || !picked) co_return;
    m_date->setText(picked->toString(QStringLiteral("yyyy-MM-dd")));
}

// Asks for a name and a code, creates the category, reads the list again and selects the new
// entry. If the create got no answer, the list read again decides between success and failure.
QCoro::Task<> ExpensesNewPage::addNewCategory()
{
    QPointer self(this);
    // The entry in the box is already limited by this right; the check here covers a call that
    // comes some other way.
    if (!m_access.canCategories()) {
        showTilloraMessage(this, QStringLiteral("You do not have permission to manage categories."),
                           TilloraMessageType::warning);
        co_return;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLineEdit(content);
    name->setObjectName(QStringLiteral("newCategoryName"));
    name->setPlaceholderText(QStringLiteral("Category name"));
    auto *code = new QLineEdit(content);
    code->setObjectName(QStringLiteral("newCategoryCode"));
    code->setPlaceholderText(QStringLiteral("Code (optional)"));
    styleTilloraInput(name);
    styleTilloraInput(code);
    column->addWidget(name);
    column->addWidget(code);
    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("Add New Category");
    options.content = content;
    auto *cancel =
        new TilloraButton(QStringLiteral("Cancel"), nullptr, TilloraButtonVariant::ghost);
    auto *ok = new TilloraButton(QStringLiteral("Save"), nullptr, TilloraButtonVariant::primary);
    ok->setObjectName(QStringLiteral("newCategorySave"));
    options.actions = {cancel, ok};
    auto *dialog = new TilloraTitledDialog(this, options);
    dialog->setObjectName(QStringLiteral("addCategoryDialog"));
    cancel->setOnPressed([dialog] { dialog->reject(); });
    ok->setOnPressed([dialog] { dialog->accept(); });
    QString nameText;
    QString codeText;
    // The texts are copied at the moment of accepting, so nothing has to be read from the dialog's
    // fields after it closes. The captured locals live in this coroutine's frame, which is kept
    // while it waits for the dialog.
    QObject::connect(dialog, &QDialog::accepted, dialog, [&nameText, &codeText, name, code] {
        nameText = name->text();
        codeText = code->text();
    });
    name->setFocus();
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int result = co_await std::move(closing);
    if (!self || result != QDialog::Accepted) co_return;
    std::exception_ptr failure;
    try {
        std::optional<qint64> createdId;
        bool arrived = false;
        // The inner catch just stores the failure, because C++ does not allow co_await inside a
        // catch block and the list has to be read afterwards. Errors of other kinds go to the
        // outer catch and skip the reading.
        try {
            QCoro::Task<QJsonObject> creating = m_api.createCategory(nameText, codeText);
            const QJsonObject created = co_await std::move(creating);
            createdId = idOf(created.value(QStringLiteral("id")));
            arrived = true;
        } catch (const ExpensesUnanswered &) {
            // No answer: the categories read again tell whether it arrived.
            failure = std::current_exception();
        }
        QCoro::Task<QList<QJsonObject>> reading = m_api.categories();
        QList<QJsonObject> categories = co_await std::move(reading);
        if (!self) co_return;
        m_categories = std::move(categories);
        const QString wanted = nameText.trimmed();
        // Without an answer the category is looked for by name, ignoring case and outer spaces:
        // "Travel" is found as "travel ". If the create did answer, the loop ends at once and the
        // id it gave is used.
        for (const QJsonObject &c : m_categories) {
            if (arrived) break;
            const QString name = c.value(QStringLiteral("name")).toString().trimmed();
            if (name.compare(wanted, Qt::CaseInsensitive) != 0) continue;
            createdId = idOf(c.value(QStringLiteral("id")));
            arrived = true;
        }
        if (arrived) {
            m_category = createdId;
            refreshCategories();
            toast(QStringLiteral("Category created"));
            co_return;
        }
        // Not found: the box still gets the fresh list, and the stored failure is reported below.
        refreshCategories();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    toast(QStringLiteral("Create category failed: ") + expenses_ui::errorText(failure));
}

// Locks or frees the buttons for a save. The closing button is disabled with the others but does
// not show as loading, since it is not what is running; savingChanged passes the state on to
// whoever holds the form.
void ExpensesNewPage::setSaving(bool saving)
{
    m_saving = saving;
    for (TilloraButton *b : m_buttons) {
        b->setEnabled(!saving);
        if (b->objectName() != QStringLiteral("expenseClose")) b->setLoading(saving);
    }
    Q_EMIT savingChanged(saving);
}

// Checks the form, sends the expense and, if asked, approves it. The checks run before the first
// wait and show the first problem found, leaving the form open for changes. Later failures arrive
// as exceptions and end in the one catch at the bottom.
QCoro::Task<> ExpensesNewPage::save(bool approveNow)
{
    // A second press during a save would send the expense twice, and during a load the members may
    // not yet match what is shown.
    if (m_saving || m_loading) co_return;
    if (m_editor && !m_expenseId && !m_access.canCreate()) {
        toast(QStringLiteral("You do not have permission to create expenses."));
        co_return;
    }
    if (m_editor && m_expenseId && !m_access.canEdit()) {
        toast(QStringLiteral("You do not have permission to edit expenses."));
        co_return;
    }
    if (m_editor) approveNow = false;
    // Copies for use after the waits: the page may be gone by the time the module is told, and
    // m_editor could not be read then.
    const bool editor = m_editor;
    const bool updating = m_expenseId.has_value();
    if (!m_category || *m_category <= 0) {
        toast(QStringLiteral("Please select Category"));
        co_return;
    }
    if (approveNow && !m_access.canApprove()) {
        toast(QStringLiteral("You do not have permission to approve expenses."));
        co_return;
    }
    // Checked for the editor because its currency can come from the row and not from the box.
    if (m_editor && !currencyOptions().contains(m_currency)) {
        toast(QStringLiteral("Currency is not available for your accounts."));
        co_return;
    }
    if (!m_account) {
        toast(QStringLiteral("Please select a ") + m_currency + QStringLiteral(" account"));
        co_return;
    }
    if (accountCurrency(m_account) != m_currency) {
        toast(QStringLiteral("Pay From account must use ") + m_currency);
        co_return;
    }
    // The amount stays text all the way and is parsed only to check it, so no digits are lost. In
    // a currency without decimals "1,234.5" becomes "1,235" and is sent as "1235"; in others it is
    // sent as "1234.5".
    QString amountText = m_amount->text().trimmed();
    // A currency without decimals takes whole units, rounded half away from zero.
    if (zeroDecimal()) amountText = presentAmount(amountText, true, false);
    amountText.remove(QLatin1Char(','));
    const std::optional<Decimal> amount = Decimal::parse(amountText);
    if (!amount || !amount->isPositive()) {
        toast(QStringLiteral("Enter a valid Amount (> 0)"));
        co_return;
    }

    QPointer self(this);
    setSaving(true);
    try {
        // The fields are gathered once, before the first wait, so a later search for the created
        // expense uses exactly what was sent.
        ExpenseFields fields;
        fields.amount = amountText;
        fields.category = m_category;
        fields.currency = m_currency;
        fields.expenseDate = m_date->text();
        fields.note = m_note->toPlainText();
        fields.reference = m_reference->text();
        fields.vendor = m_vendor->text();
        fields.payFrom = m_account;
        qint64 id = 0;
        // An existing expense takes the same path as a draft made by an earlier try: both are
        // updated under m_createdId.
        if (!m_createdId && m_expenseId) m_createdId = m_expenseId;
        if (!m_createdId && m_unconfirmedCreate) {
            // An earlier create got no answer: what it made is looked for before sending again.
            QCoro::Task<std::optional<qint64>> finding =
                m_api.findCreatedExpense(*m_unconfirmedCreate);
            // If this search throws, m_unconfirmedCreate stays set and the next save searches
            // again before it creates anything. It is cleared only after the search has answered,
            // whether or not it found something.
            const std::optional<qint64> found = co_await std::move(finding);
            if (!self) co_return;
            if (found) m_createdId = found;
            m_unconfirmedCreate.reset();
        }
        // After a create that worked and an approval that failed, the next press lands here and
        // changes that draft instead of making a second one.
        if (m_createdId) {
            // The draft of an earlier try exists: it takes the fields as they are now.
            id = *m_createdId;
            QCoro::Task<QJsonObject> updating = m_api.updateExpense(id, fields);
            co_await std::move(updating);
        } else {
            auto created = std::make_shared<QJsonObject>();
            QCoro::Task<> creating = createInto(m_api, fields, created);
            QCoro::Task<LimitedWait> waiting =
                LimitedWait::within(std::move(creating), kCreateWait);
            const LimitedWait outcome = co_await std::move(waiting);
            if (!self) co_return;
            // Done goes straight on. A failure that is a real answer, such as a refusal, is thrown
            // on to the user; a timeout or a lost answer leads to a search for the expense.
            if (outcome.outcome != LimitedWait::Outcome::Done) {
                if (outcome.outcome == LimitedWait::Outcome::Failed && !unanswered(outcome.error))
                    std::rethrow_exception(outcome.error);
                // No answer: it may have been saved all the same.
                m_unconfirmedCreate = fields;
                // m_unconfirmedCreate is set before this wait and cleared after it, so a search
                // that fails itself leaves the mark for the next save.
                QCoro::Task<std::optional<qint64>> finding = m_api.findCreatedExpense(fields);
                const std::optional<qint64> found = co_await std::move(finding);
                if (!self) co_return;
                m_unconfirmedCreate.reset();
                if (!found)
                    throw UserFacingError(QStringLiteral(
                        "The server did not answer in time and the expense has not arrived. "
                        "Save again to send it."));
                // The found id is put where a normal answer would carry it, so the code below
                // treats both cases alike.
                created->insert(QStringLiteral("id"), *found);
            }
            // Zero stands for an answer without a readable id. A draft counts as saved even so,
            // but approving needs the id and stops below.
            id = idOf(created->value(QStringLiteral("id"))).value_or(0);
            if (id > 0) m_createdId = id;
        }
        if (approveNow) {
            if (id < 1)
                throw UserFacingError(
                    QStringLiteral("Expense was created but the new id was not found."));
            // A blank note is sent as "Expense payment", and a blank reference as no value rather
            // than as empty text.
            const QString note = m_note->toPlainText().trimmed();
            const QString reference = m_reference->text().trimmed();
            QCoro::Task<> approving =
                m_api.approve(id, note.isEmpty() ? QStringLiteral("Expense payment") : note, {},
                              reference.isEmpty() ? std::nullopt : std::optional(reference));
            co_await std::move(approving);
            // Reached only when the approval came back without an error, so a failed payment makes
            // no sound.
            TilloraFeedback::playMoneyApproved();
        }
        // The list reloads itself after its editor saves; every other form tells the module.
        if (!editor) notifyExpensesChanged();
        // The module is told before this check, so the lists reload even if the form was closed
        // while the save was running.
        if (!self) co_return;
        if (editor)
            toast(updating ? QStringLiteral("Expense updated")
                           : QStringLiteral("Expense saved (DRAFT)"));
        else
            toast(approveNow ? QStringLiteral("Expense approved and paid.")
                             : QStringLiteral("Expense saved (DRAFT)"));
        // The form stays locked after a success, as setSaving(false) is called on failure alone;
        // that way a finished expense cannot be sent again from it.
        Q_EMIT saved(approveNow);
    } catch (...) {
        if (!self) co_return;
        // The entered values and m_createdId are kept, so the user can correct the form and the
        // next press carries on from the step that failed.
        toast(expenses_ui::errorText(std::current_exception()));
        setSaving(false);
    }
}

} // namespace mirvanto
