/*
 * Takes the user from a tap on "new invoice" to the editor page, stopping quietly or with a
 * message wherever a step fails. openNewInvoice drives it: hasOpenSession asks the server,
 * showShiftPickerAndOpen runs the two dialogs and openSession when nothing is open, and
 * createInvoice leads on to openEditor. The methods are static coroutines that share two
 * file-level flags, one for a running open request and one for the outcome of the last check. The
 * screen can vanish during an await, so they hold it in a QPointer and look at it again before
 * showing more.
 */
#include "features/admin/sales/sales_invoice_session_guard.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_invoice_create_dialog.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// True only while openSession waits for the server. openSession and showShiftPickerAndOpen both
// give false at once when they start and find it set.
bool g_isOpeningSession = false;
// Belongs to the latest hasOpenSession call, which clears it first and sets it when a network
// failure is counted as "open". Read it right after that call, since a later check overwrites it.
bool g_lastCheckOffline = false;

// The QPointer turns null when the widget is destroyed; a widget that still exists but is hidden
// counts as gone too. Ask this after a co_await and before opening a dialog or a page.
bool screenGone(const QPointer<QWidget> &context)
{
    return !context || !context->isVisible();
}

// Gives a pointer to the caller's holder when the error is an HttpFailure, otherwise null. The
// pointer is good only as long as the holder lives, and the error must not be an empty
// exception_ptr, because rethrowing one is undefined.
const HttpFailure *asHttp(const std::exception_ptr &error, HttpFailure &holder)
{
    // An exception_ptr does not reveal its type, so the error is thrown again and sorted by the
    // catch clauses.
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &f) {
        holder = f;
        return &holder;
    } catch (...) {
        return nullptr;
    }
}

// The shift's times as the sales flow writes them (plain "-" and "->", unlike the daily cash
// pages' dash and arrow): each end cut to its first five characters.
QString formatShiftTimeRange(const std::optional<QString> &start, const std::optional<QString> &end)
{
    // "08:30:00" and "16:00:00" give "08:30-16:00"; the end alone gives "... -> 16:00", the start
    // alone "08:30 -> ...". With neither the result is empty, and the shift row leaves the range
    // out.
    const QString a = start.value_or(QString()).left(5);
    const QString b = end.value_or(QString()).left(5);
    if (!a.isEmpty() && !b.isEmpty()) return a + QStringLiteral("-") + b;
    if (!b.isEmpty()) return QStringLiteral("... -> ") + b;
    if (!a.isEmpty()) return a + QStringLiteral(" -> ...");
    return {};
}

// One row of the shift dialog: tapping anywhere on it, its second line too, selects its shift.
class ShiftRow : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by the dialog after the row is built, so it is null until then and the press handler has
    // to test it.
    QRadioButton *radio = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // click() and not setChecked(): only a click makes the button group emit idClicked, the
        // signal the dialog listens to for enabling "Continue".
        if (radio && radio->isEnabled()) radio->click();
        QWidget::mousePressEvent(event);
    }
};

// The shift dialog: a radio row per shift, "Cancel" and "Continue".
class ShiftPickerDialog : public TilloraDialogShell
{
public:
    ShiftPickerDialog(QWidget *context, const QList<DailyCashShift> &shifts)
        : TilloraDialogShell(context)
        , m_shifts(shifts)
    {
        setObjectName(QStringLiteral("salesShiftPicker"));
        setDismissible(false);
        // Keeps 48 pixels free in both directions and never goes wider than 420: a size of 360 x
        // 640 allows 312 x 592, and from a width of 468 on the limit stays at 420.
        setMaximumCardSize(
            [](const QSize &w) { return QSize(qMin(420, w.width() - 48), w.height() - 48); });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(20, 18, 20, 16);
        column->addWidget(new TilloraLabel(QStringLiteral("Select shift"),
                                           AppTextStyles::subtitle(), TilloraLabel::onSurface(),
                                           card()));
        column->addWidget(new TilloraLabel(QStringLiteral("Choose a shift for this Cash Session"),
                                           AppTextStyles::caption(),
                                           TilloraLabel::onSurfaceVariant(), card()));
        auto *scroll = new QScrollArea(card());
        // With a fixed height a long list of shifts scrolls inside the card and "Continue" keeps
        // its place.
        scroll->setFixedHeight(260);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Has no parent yet; setWidget below hands it to the scroll area, which then owns it.
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        m_group = new QButtonGroup(this);
        // The index i is also the radio's id in the group, and chosen() uses that id as a position
        // in m_shifts. The rows must therefore keep the order of the list.
        for (int i = 0; i < shifts.size(); ++i) {
            const DailyCashShift &shift = shifts[i];
            auto *row = new ShiftRow(list);
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 2, 0, 6);
            rowColumn->setSpacing(0);
            auto *radio = new QRadioButton(shift.name, row);
            radio->setObjectName(QStringLiteral("salesShiftRow_%1").arg(i));
            row->radio = radio;
            // An inactive shift is only faded. Its radio stays enabled, so the shift can still be
            // selected and returned by chosen().
            if (!shift.isActive) {
                auto *effect = new QGraphicsOpacityEffect(radio);
                effect->setOpacity(0.7);
                radio->setGraphicsEffect(effect);
            }
            rowColumn->addWidget(radio);
            // The second line, under the title: the range and order in the muted colour, then
            // the status, green while the shift is active.
            const QString range = formatShiftTimeRange(shift.startTime, shift.endTime);
            QString detail =
                QStringLiteral("Order: ") + QString::number(shift.order) + QStringLiteral("  -  ");
            // The text ends in a separator because the status follows in a label of its own:
            // "08:30-16:00  -  Order: 2  -  " and then "Active".
            if (!range.isEmpty()) detail = range + QStringLiteral("  -  ") + detail;
            auto *line = new QHBoxLayout;
            line->setContentsMargins(26, 0, 0, 0);
            line->setSpacing(0);
            auto *detailLabel = new TilloraLabel(detail, AppTextStyles::caption(),
                                                 TilloraLabel::onSurfaceVariant(), row);
            detailLabel->setObjectName(QStringLiteral("salesShiftDetail_%1").arg(i));
            // The status needs its own label to have its own colour. The green is passed as a
            // function, so the theme is asked for it when the function is called and not while the
            // row is built.
            auto *status = new TilloraLabel(
                shift.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                AppTextStyles::caption(),
                shift.isActive
                    ? TilloraLabel::ColorRole([] { return ThemeController::semantic().success; })
                    : TilloraLabel::onSurfaceVariant(),
                row);
            status->setObjectName(QStringLiteral("salesShiftStatus_%1").arg(i));
            line->addWidget(detailLabel);
            line->addWidget(status);
            line->addStretch(1);
            rowColumn->addLayout(line);
            m_group->addButton(radio, i);
            rows->addWidget(row);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new TilloraButton(
            QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::primary,
            QString(), card());
        cancel->setObjectName(QStringLiteral("salesShiftCancel"));
        cancel->setVariant(TilloraButtonVariant::outline);
        m_continue = new TilloraButton(
            QStringLiteral("Continue"),
            [this] {
                // checkedId() is -1 while nothing is checked, so the dialog cannot be accepted
                // without a shift.
                if (m_group->checkedId() >= 0) accept();
            },
            TilloraButtonVariant::primary, QString(), card());
        m_continue->setObjectName(QStringLiteral("salesShiftContinue"));
        buttons->addWidget(cancel, 1);
        buttons->addWidget(m_continue, 1);
        column->addLayout(buttons);
        connect(m_group, &QButtonGroup::idClicked, this,
                [this](int) { m_continue->setEnabled(true); });
        // The first shift is selected in advance. setChecked() emits no idClicked, which is why
        // the state of "Continue" is set by hand on the next line; with an empty list there is no
        // button 0 and "Continue" stays disabled.
        if (!shifts.isEmpty()) m_group->button(0)->setChecked(true);
        m_continue->setEnabled(m_group->checkedId() >= 0);
    }

    // Turns the checked id back into its shift, or gives nothing when no row is checked.
    std::optional<DailyCashShift> chosen() const
    {
        const int id = m_group->checkedId();
        if (id < 0 || id >= m_shifts.size()) return std::nullopt;
        return m_shifts.at(id);
    }

private:
    // The dialog's own copy, so chosen() does not depend on the list the caller passed in.
    QList<DailyCashShift> m_shifts;
    QButtonGroup *m_group = nullptr;
    TilloraButton *m_continue = nullptr;
};

// The note dialog: "Note" field, "Cancel" and "Open Session".
class SessionNoteDialog : public TilloraDialogShell
{
public:
    SessionNoteDialog(QWidget *context, const QString &defaultNote)
        : TilloraDialogShell(context)
        , m_default(defaultNote)
    {
        setObjectName(QStringLiteral("salesSessionNote"));
        setMaximumCardSize(
            [](const QSize &w) { return QSize(qMin(420, w.width() - 48), w.height() - 48); });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(20, 18, 20, 16);
        column->addWidget(new TilloraLabel(QStringLiteral("Session note"),
                                           AppTextStyles::subtitle(), TilloraLabel::onSurface(),
                                           card()));
        TilloraTextField::Options options;
        options.label = QStringLiteral("Note");
        options.hint = QStringLiteral("Enter note for this session");
        options.minLines = 1;
        options.maxLines = 2;
        m_field = new TilloraTextField(options, card());
        m_field->setObjectName(QStringLiteral("salesSessionNoteField"));
        m_field->setText(defaultNote);
        column->addWidget(m_field);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new TilloraButton(
            QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::primary,
            QString(), card());
        cancel->setVariant(TilloraButtonVariant::ghost);
        cancel->setObjectName(QStringLiteral("salesSessionNoteCancel"));
        // Accepts without looking at the text: a blank field is no error, since note() then falls
        // back to the default.
        auto *open = new TilloraButton(
            QStringLiteral("Open Session"), [this] { accept(); }, TilloraButtonVariant::primary,
            QString(), card());
        open->setObjectName(QStringLiteral("salesSessionNoteOpen"));
        buttons->addWidget(cancel);
        buttons->addWidget(open);
        column->addLayout(buttons);
    }

    // A field left blank or holding only spaces gives the default, so clearing the text does not
    // open a session without a note. "  Till 2 " comes back as "Till 2".
    QString note() const
    {
        const QString text = m_field->text().trimmed();
        return text.isEmpty() ? m_default : text;
    }

private:
    QString m_default;
    TilloraTextField *m_field = nullptr;
};

// Opens the editor and gives back what the navigation returns. The arguments are taken by value
// because the coroutine's frame must keep them until the editor page is done.
QCoro::Task<QVariant> openEditor(QPointer<QWidget> context, QVariantMap args, bool replaceRoot)
{
    const QString route = QStringLiteral("/sale-editor");
    // Replacing the root is possible only when the sales navigator exists; without it the request
    // falls through to an ordinary push.
    if (replaceRoot && SalesNav::nav()) co_return co_await SalesNav::goRoot(route, args);
    // The context's own navigator comes first and the sales navigator second. If neither is there,
    // nothing opens and the result is an invalid QVariant.
    QPointer<Navigator> nav = context ? Navigator::of(context) : nullptr;
    if (!nav) nav = SalesNav::nav();
    if (!nav) co_return QVariant();
    co_return co_await nav->push(route, args);
}

} // namespace

bool SalesInvoiceSessionGuard::isOpeningSession()
{
    return g_isOpeningSession;
}
bool SalesInvoiceSessionGuard::lastCheckOffline()
{
    return g_lastCheckOffline;
}
// The flags live as long as the process, so one test would otherwise pass its state on to the
// next.
void SalesInvoiceSessionGuard::resetForTests()
{
    g_isOpeningSession = false;
    g_lastCheckOffline = false;
}

// Drops the message when the screen is gone or hidden. Callers can therefore pass their guard
// straight after a co_await without testing it first.
void SalesInvoiceSessionGuard::showSnack(QWidget *context, const QString &text,
                                         TilloraMessageType type, std::optional<int> durationMs)
{
    if (!context || !context->isVisible()) return;
    showTilloraMessage(context, text, type, durationMs);
}

QString SalesInvoiceSessionGuard::extractErrorMessage(const std::exception_ptr &error,
                                                      const QString &fallback)
{
    // Only a place for asHttp to copy into; these starting values are not read unless a real
    // failure has replaced them.
    HttpFailure holder(HttpFailure::Kind::Connection, {});
    const HttpFailure *failure = asHttp(error, holder);
    // Without a reply there is no body to take a text from, so other exceptions and failed
    // connections give the fallback.
    if (!failure || !failure->hasResponse()) return fallback;
    // The first of the message keys that gives a text (a list: its first element), else a
    // bare text body.
    ErrorTextRules rules;
    rules.messageKeys = {QStringLiteral("detail"), QStringLiteral("message"),
                         QStringLiteral("error"), QStringLiteral("non_field_errors")};
    rules.reading = ErrorTextRules::Reading::Flat;
    rules.firstListItem = true;
    rules.fieldLines = false;
    return errorBodyText(*failure, rules).value_or(fallback);
}

QCoro::Task<std::optional<bool>> SalesInvoiceSessionGuard::hasOpenSession(QWidget *context)
{
    QPointer<QWidget> guard(context);
    // Cleared before the request, so an offline result of an earlier check cannot be taken for
    // this one.
    g_lastCheckOffline = false;
    // The error is only stored in the catch clauses and sorted further down, after the replies
    // that did arrive.
    std::exception_ptr failure;
    QJsonValue body;
    bool readable = true;
    try {
        // Through the sales client: at a stalled link the check goes the offline road at once
        // instead of waiting out its own time-out.
        body = co_await DailyCashApi::openSessionsReply(SalesServiceApi::scopedClient(QString()));
    } catch (const HttpFailure &f) {
        // A reply came but could not be read. It is kept apart from the failures so that it ends
        // in the "could not verify" message and never reaches the offline test, which would let
        // the flow go on.
        if (f.kind() == HttpFailure::Kind::BadData)
            readable = false;
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && readable) {
        // The number of entries decides: [] means none open, one or more means open.
        if (body.isArray()) co_return !body.toArray().isEmpty();
        if (body.isObject()) {
            // An object that carries a list is judged by the length of that list; only when no
            // list is found is it read as a single session.
            const auto list = lenient::listOrNull(body, lenient::PageRows::ResultsKeyDecides);
            if (list) co_return !list->isEmpty();
            // A single session: open only when it says so, or when it names a session and
            // leaves its status out. A closed session or a bare message is no open session.
            const QJsonObject one = body.toObject();
            // Case and outer spaces do not matter. {"status": "open"} is open, {"status":
            // "closed"} is not, {"id": 7} is open, {"message": "..."} is not, and {} falls through
            // to the error message.
            const QString status =
                lenient::toTrimmedString(one, QStringLiteral("status")).toUpper();
            if (status == QStringLiteral("OPEN")) co_return true;
            if (!status.isEmpty()) co_return false;
            if (lenient::toIntOrNull(one, QStringLiteral("id"))) co_return true;
            if (!one.isEmpty()) co_return false;
        }
        // An empty or unexpected reply tells nothing about the session.
        showSnack(guard, QStringLiteral("We could not verify the Cash Session. Please try again."),
                  TilloraMessageType::error);
        co_return std::nullopt;
    }
    // Reached without a failure only for an unreadable reply, because the block above returns on
    // each of its paths.
    if (!failure) {
        showSnack(guard, QStringLiteral("We could not verify the Cash Session. Please try again."),
                  TilloraMessageType::error);
        co_return std::nullopt;
    }
    HttpFailure holder(HttpFailure::Kind::Connection, {});
    const HttpFailure *http = asHttp(failure, holder);
    // Must come before the other failure tests: here a 404 is an answer, "none open", and not an
    // error to show.
    if (http && http->status() == 404) co_return false;
    if (SalesOfflineStore::isNetworkError(failure)) {
        // Being offline counts as open so that the invoice can still be made locally. The flag is
        // what lets the caller tell this from a session the server confirmed.
        g_lastCheckOffline = true;
        co_return true;
    }
    // A failure with an HTTP side gets the fixed text, anything else shows its own text. Both give
    // no answer, which stops openNewInvoice.
    if (http) {
        showSnack(guard, QStringLiteral("We could not verify the Cash Session. Please try again."),
                  TilloraMessageType::error);
    } else {
        showSnack(guard, QStringLiteral("Connection failed: ") + failureOwnText(failure),
                  TilloraMessageType::error);
    }
    co_return std::nullopt;
}

// Handles no errors itself; showShiftPickerAndOpen catches them and turns them into messages.
QCoro::Task<QList<DailyCashShift>> SalesInvoiceSessionGuard::fetchShifts()
{
    co_return co_await DailyCashApi::shifts(true);
}

// Gives true only when the server has accepted the new session. A cancelled dialog, an empty list,
// a failed request or a vanished screen all give false.
QCoro::Task<bool> SalesInvoiceSessionGuard::showShiftPickerAndOpen(QWidget *context)
{
    if (g_isOpeningSession) co_return false;
    QPointer<QWidget> guard(context);
    QList<DailyCashShift> shifts;
    try {
        shifts = co_await fetchShifts();
    } catch (const HttpFailure &) {
        showSnack(
            guard,
            extractErrorMessage(std::current_exception(), QStringLiteral("Could not load shifts.")),
            TilloraMessageType::error);
        co_return false;
    } catch (...) {
        showSnack(guard,
                  QStringLiteral("Connection failed: ") + failureOwnText(std::current_exception()),
                  TilloraMessageType::error);
        co_return false;
    }
    // The list may arrive after the user has left, and a dialog must not open over a screen that
    // is gone.
    if (screenGone(guard)) co_return false;
    if (shifts.isEmpty()) {
        showSnack(guard, QStringLiteral("No shifts found. Please create a shift first."));
        co_return false;
    }
    auto *picker = new ShiftPickerDialog(guard, shifts);
    // There are two optionals here, the one from awaitDialogResult and the one from chosen(). Both
    // have to hold a value before the double dereference below.
    const auto chosen =
        co_await awaitDialogResult(picker, [](ShiftPickerDialog *d) { return d->chosen(); });
    if (!chosen || !*chosen || screenGone(guard)) co_return false;
    const DailyCashShift shift = **chosen;
    // A shift named "Morning" suggests "Sales (Morning)", which is also the note used when the
    // field is cleared.
    const QString defaultNote = QStringLiteral("Sales (") + shift.name + QStringLiteral(")");
    auto *noteDialog = new SessionNoteDialog(guard, defaultNote);
    const auto note =
        co_await awaitDialogResult(noteDialog, [](SessionNoteDialog *d) { return d->note(); });
    if (!note || screenGone(guard)) co_return false;
    co_return co_await openSession(guard, shift, *note);
}

// The shift and the note are taken by value: a reference could point to something already
// destroyed when the coroutine resumes after the request.
QCoro::Task<bool> SalesInvoiceSessionGuard::openSession(QWidget *context, DailyCashShift shift,
                                                        QString note)
{
    if (g_isOpeningSession) co_return false;
    // Set before the first co_await, so a second call that arrives while the request is running is
    // turned away and opens no second session.
    g_isOpeningSession = true;
    QPointer<QWidget> guard(context);
    try {
        co_await DailyCashApi::openSession(shift.id, note);
    } catch (const HttpFailure &) {
        // Each way out has to clear the flag. If one did not, no session could be opened again
        // while the program runs.
        g_isOpeningSession = false;
        showSnack(guard,
                  extractErrorMessage(std::current_exception(),
                                      QStringLiteral("Could not open this session.")),
                  TilloraMessageType::error);
        co_return false;
    } catch (...) {
        g_isOpeningSession = false;
        showSnack(guard,
                  QStringLiteral("Connection failed: ") + failureOwnText(std::current_exception()),
                  TilloraMessageType::error);
        co_return false;
    }
    g_isOpeningSession = false;
    showSnack(guard,
              QStringLiteral("Session opened successfully (") + shift.name + QStringLiteral(")."),
              TilloraMessageType::success);
    co_return true;
}

QCoro::Task<> SalesInvoiceSessionGuard::openOfflineEditor(QWidget *context,
                                                          std::optional<QString> clientId,
                                                          bool replaceRoot)
{
    QPointer<QWidget> guard(context);
    showSnack(guard,
              QStringLiteral("Offline mode: invoice will be saved locally and synced later."),
              TilloraMessageType::info, 3000);
    QVariantMap args;
    // A missing or blank id leaves "offlineClientId" out of the arguments altogether, so the
    // editor page is not handed an empty one.
    const QString id = clientId.value_or(QString()).trimmed();
    if (!id.isEmpty()) args.insert(QStringLiteral("offlineClientId"), id);
    co_await openEditor(guard, args, replaceRoot);
}

QCoro::Task<> SalesInvoiceSessionGuard::createInvoice(QWidget *context, bool replaceRoot)
{
    QPointer<QWidget> guard(context);
    const std::optional<SalesInvoiceCreateResult> result =
        co_await showSalesInvoiceCreateDialog(guard);
    // Without a result there is nothing to open, and a screen that vanished during the dialog must
    // not start a navigation.
    if (!result || screenGone(guard)) co_return;
    // Tested before saleId, because an offline draft is passed on by its client id and would
    // otherwise be dropped by the saleId test.
    if (result->isOffline) {
        co_await openOfflineEditor(guard, result->offlineClientId, replaceRoot);
        co_return;
    }
    if (!result->saleId) co_return;
    QVariantMap args;
    args.insert(QStringLiteral("saleId"), *result->saleId);
    co_await openEditor(guard, args, replaceRoot);
}

QCoro::Task<> SalesInvoiceSessionGuard::openNewInvoice(QWidget *context, bool replaceRoot)
{
    QPointer<QWidget> guard(context);
    // When the root is to be replaced, the sales navigator stands in for the passed widget: the
    // messages, dialogs and visibility tests below then depend on it.
    if (replaceRoot && SalesNav::nav()) guard = SalesNav::nav();
    // Also protects the next step, which looks up the access scope through this widget.
    if (screenGone(guard)) co_return;
    if (!SalesAccessScope::of(guard)->can(QStringLiteral("sales.create"))) {
        showSnack(guard, QStringLiteral("Your account cannot create invoices."));
        co_return;
    }
    const std::optional<bool> open = co_await hasOpenSession(guard);
    // No answer means hasOpenSession has already tried to show its error, so the flow ends without
    // a second message.
    if (screenGone(guard) || !open) co_return;
    if (!*open) {
        showSnack(guard,
                  QLatin1String("No Cash Session is open. Open a session before creating a new "
                                "invoice."),
                  TilloraMessageType::warning, 3000);
        // The flow goes on to the create dialog only after a session was really opened; the reason
        // for a failure has been shown by then.
        const bool opened = co_await showShiftPickerAndOpen(guard);
        if (!opened || screenGone(guard)) co_return;
    } else if (g_lastCheckOffline) {
        showSnack(
            guard,
            QStringLiteral("Offline mode: complete the invoice details and create it locally."),
            TilloraMessageType::info, 3000);
    }
    co_await createInvoice(guard, replaceRoot);
}

} // namespace mirvanto
