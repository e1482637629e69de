/*
 * Shows the current cash session, or a button that opens one after the user picks a shift and
 * writes a note. The coroutines change the member state and then call rebuild(), which clears the
 * column and draws it again from that state, so the widgets hold nothing that has to be kept.
 * Opening runs from showShiftPickerAndOpen() through fetchShifts(), when no shifts are held yet,
 * to openSession(), which reads the current session again through fetchCurrentSession(). The tab
 * can be destroyed during a wait, so each coroutine holds a QPointer to it and tests that before
 * it touches a member again.
 */
#include "features/admin/daily_cash/new_session_tab.h"

#include "features/admin/daily_cash/daily_cash_ui.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/daily_count_figures.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_gradient_tile.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// The module's label, wrapping.
// A wrapping line of text in a colour of the theme, read again after a switch.
QLabel *text(const QString &value, QWidget *parent, int px = 13, int weight = 400,
             const module_kit::KitColor &color = module_kit::text)
{
    QLabel *l = daily_cash_ui::label(value, px, weight, color, parent);
    l->setWordWrap(true);
    return l;
}

// A titled card with a row for cancelling and confirming, used by both steps of opening a session.
// The prefix names the buttons: "newSessionShift" gives "newSessionShiftCancel" and
// "newSessionShiftOk". Call addButtons() after the content was added to column(), because the row
// goes to its end.
class TabDialog : public daily_cash_ui::TitledCard
{
public:
    using TitledCard::TitledCard;
    void addButtons(const QString &okText, const QString &prefix)
    {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = new TilloraButton(
            QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::ghost, QString(),
            card());
        cancel->setObjectName(prefix + QStringLiteral("Cancel"));
        auto *ok = new TilloraButton(
            okText, [this] { accept(); }, TilloraButtonVariant::primary, QString(), card());
        ok->setObjectName(prefix + QStringLiteral("Ok"));
        row->addWidget(cancel);
        row->addWidget(ok);
        column()->addLayout(row);
    }
};

} // namespace

NewSessionTab::NewSessionTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("newSessionTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 16, 16, 16);
    QPointer self(this);
    // The loads start from the event loop, after the constructor has returned. Neither is awaited
    // here, so they run side by side and may finish in either order; each redraws the tab when it
    // is done.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->fetchCurrentSession();
        self->loadBaseCurrency();
    });
    // The session's card is built in the theme's colours: again after a switch.
    followTheme(this, [this] { rebuild(); });
    rebuild();
}

// The sign is judged after rounding, so it fits the figure on screen: 0.004 is judged as 0.00.
// Only a plus is added here; the sign of a negative amount is left to fmt2().
QString NewSessionTab::formatAmount(Decimal value, bool showSign)
{
    const Decimal amount = value.rounded(2);
    const QString plain = DailyCountFigures::fmt2(amount);
    return showSign && amount.isPositive() ? QStringLiteral("+") + plain : plain;
}

// Gives "-" for an absent or invalid time, which is how a session that is still open shows its
// closing time.
QString NewSessionTab::formatDateTime(const std::optional<QDateTime> &at)
{
    if (!at || !at->isValid()) return QStringLiteral("-");
    return at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QCoro::Task<> NewSessionTab::loadBaseCurrency()
{
    QPointer self(this);
    try {
        const QJsonValue body = co_await DailyCashApi::businessSettings();
        // `self` comes first, as m_base may no longer exist after the wait. A reply that is not an
        // object leaves the currency as it was.
        if (!self || !body.isObject()) co_return;
        m_base = TilloraBusinessCurrencySettings::fromMap(body.toObject()).baseCurrency;
        rebuild();
    } catch (const std::exception &) {
        // The label then says "base" instead of naming a currency it does not know.
    }
}

// Runs at start, on Refresh and after an attempt to open a session. The loading flag is set and
// drawn before the request and cleared on success and failure alike. A failure leaves m_session
// untouched, but rebuild() shows the error ahead of it.
QCoro::Task<> NewSessionTab::fetchCurrentSession()
{
    QPointer self(this);
    m_loading = true;
    m_loadError.reset();
    rebuild();
    try {
        // The reply waits in a local until `self` has been tested; assigning the awaited value
        // straight to m_session would write into a tab that may be gone.
        auto session = co_await DailyCashApi::currentSession();
        if (!self) co_return;
        m_session = std::move(session);
    } catch (const HttpFailure &failure) {
        if (!self) co_return;
        // An answer from the server with an error status gets a fixed sentence. Other failures,
        // such as no connection, show their own message.
        if (failure.hasResponse() && failure.kind() == HttpFailure::Kind::BadResponse)
            m_loadError = QStringLiteral("Could not load current session.");
        else
            m_loadError = QStringLiteral("Connection failed: ") + failure.message();
    } catch (...) {
        if (!self) co_return;
        m_loadError =
            QStringLiteral("Connection failed: ") + failureOwnText(std::current_exception());
    }
    m_loading = false;
    rebuild();
}

// Fills m_shifts for the picker. Problems go to m_actionError, not m_loadError, so the page keeps
// its open button and shows the message beneath it. m_shifts changes only when a list could be
// read, and the caller judges the outcome by whether it is empty.
QCoro::Task<> NewSessionTab::fetchShifts()
{
    QPointer self(this);
    m_actionError.reset();
    try {
        const QJsonValue body = co_await DailyCashApi::shiftsReply();
        if (!self) co_return;
        const auto shifts = DailyCashApi::shiftsFrom(body, false);
        if (shifts)
            m_shifts = *shifts;
        else
            m_actionError = QStringLiteral("No data found for shifts.");
    } catch (const HttpFailure &failure) {
        if (!self) co_return;
        if (failure.hasResponse() && failure.kind() == HttpFailure::Kind::BadResponse)
            m_actionError = QStringLiteral("Could not load shifts.");
        else
            m_actionError = QStringLiteral("Connection failed: ") + failure.message();
    } catch (...) {
        if (!self) co_return;
        m_actionError =
            QStringLiteral("Connection failed: ") + failureOwnText(std::current_exception());
    }
    rebuild();
}

// Leads the user through shift, note and request in turn. Each dialog is awaited, and a dialog
// without a result ends the flow before anything is sent. Shifts are fetched only while none are
// held, so later runs use the list already loaded.
QCoro::Task<> NewSessionTab::showShiftPickerAndOpen()
{
    QPointer self(this);
    // While a request is under way no new dialog is opened; openSession() sets and clears this
    // flag.
    if (m_opening) co_return;
    if (m_shifts.isEmpty()) {
        co_await fetchShifts();
        if (!self) co_return;
    }
    // This is reached after a failed fetch too; the cause then stands under the button through
    // m_actionError.
    if (m_shifts.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("No shifts found. Please create a shift first."));
        co_return;
    }
    auto *picker = new TabDialog(this, QStringLiteral("newSessionShiftPicker"),
                                 QStringLiteral("Select Shift"), 380);
    auto *scroll = new QScrollArea(picker->card());
    scroll->setFixedHeight(220);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    auto *group = new QButtonGroup(picker);
    for (int i = 0; i < m_shifts.size(); ++i) {
        const DailyCashShift &shift = m_shifts[i];
        const QString range = DailyCashSession::shiftTimeRange(shift.startTime, shift.endTime);
        const QString state =
            shift.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive");
        QString subtitle = QStringLiteral("Order: ") + QString::number(shift.order) +
                           QStringLiteral("  •  ") + state;
        if (!range.isEmpty()) subtitle = range + QStringLiteral("  •  ") + subtitle;
        auto *radio = new QRadioButton(shift.name, list);
        radio->setObjectName(QStringLiteral("newSessionShift_%1").arg(i));
        // The button's id is its position in the list, which turns checkedId() into an index once
        // the dialog is done.
        group->addButton(radio, i);
        rows->addWidget(radio);
        rows->addWidget(text(subtitle, list, 12, 400,
                             shift.isActive ? module_kit::KitColor([] {
                                 return ThemeController::semantic().success;
                             })
                                            : module_kit::KitColor(module_kit::muted)));
    }
    rows->addStretch(1);
    // Button 0 exists because an empty list returned above. Checking it means that Continue has a
    // shift to go on with even if the user touches nothing.
    group->button(0)->setChecked(true);
    scroll->setWidget(list);
    // setWidget() turns the list's background on; the card shows through instead, in dark too.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    picker->column()->addWidget(scroll);
    picker->addButtons(QStringLiteral("Continue"), QStringLiteral("newSessionShift"));
    // The rows were built from this list, and the chosen index is only right for it. The copy
    // keeps the two together if m_shifts is replaced while the dialog is open.
    const QList<DailyCashShift> shifts = m_shifts;
    // The group is a child of the picker, so the choice is read by a callback given to the wait
    // and not from the group afterwards.
    auto readShift = [group](TabDialog *) { return group->checkedId(); };
    const auto chosen = co_await awaitDialogResult(picker, readShift);
    // checkedId() is -1 when nothing is checked, and the range test stops that from being used as
    // an index.
    if (!self || !chosen || *chosen < 0 || *chosen >= shifts.size()) co_return;
    const DailyCashShift shift = shifts.at(*chosen);
    const QString prefilled = QStringLiteral("Sales (") + shift.name + QStringLiteral(")");

    auto *noteDialog =
        new TabDialog(this, QStringLiteral("newSessionNote"), QStringLiteral("Session note"), 360);
    TilloraTextField::Options options;
    options.label = QStringLiteral("Note");
    options.hint = QStringLiteral("Enter note for this session");
    options.minLines = 1;
    options.maxLines = 2;
    auto *field = new TilloraTextField(options, noteDialog->card());
    field->setObjectName(QStringLiteral("newSessionNoteField"));
    field->setText(prefilled);
    noteDialog->column()->addWidget(field);
    noteDialog->addButtons(QStringLiteral("Open Session"), QStringLiteral("newSessionNote"));
    // A cleared or blank note falls back to the suggested text, for example "Sales (Morning)" for
    // a shift named Morning, so the note sent is empty in no case.
    auto readNote = [field, prefilled](TabDialog *) {
        const QString typed = field->text().trimmed();
        return typed.isEmpty() ? prefilled : typed;
    };
    const auto note = co_await awaitDialogResult(noteDialog, readNote);
    if (!self || !note) co_return;
    co_await openSession(shift, *note);
}

// Sends the request and sorts the outcome into opened, refused or failed, of which one message is
// shown at the end. The shift and the note are taken by value so that they live in the coroutine
// and stay valid across its waits.
QCoro::Task<> NewSessionTab::openSession(DailyCashShift shift, QString note)
{
    QPointer self(this);
    if (m_opening) co_return;
    // The redraw right after this turns the button to "Opening..." and the flag turns away a
    // second call until the outcome has been shown.
    m_opening = true;
    rebuild();
    // The server's refusal is shown after the current session was read again; a request that
    // could not be made is shown at once.
    std::optional<QString> refused;
    std::optional<QString> failed;
    bool opened = false;
    // Takes the server's own "detail" when there is one. toObject() on something that is not an
    // object gives an empty one, so null, lists and plain text all end in the fixed sentence.
    auto detailOr = [](const QJsonValue &body) {
        const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
        if (body.isObject() && !detail.isUndefined() && !detail.isNull())
            return lenient::textForm(detail);
        return QStringLiteral("Could not open this session.");
    };
    try {
        const HttpResponse reply = co_await DailyCashApi::openSession(shift.id, note);
        if (!self) co_return;
        if (reply.status() == 201) {
            // Only a created session counts as opened.
            m_session = DailyCashSession::fromJson(reply.object());
            // Set only after fromJson() has returned: a 201 whose body cannot be read throws first
            // and is not reported as opened.
            opened = true;
        } else {
            // The body stays null if the reply is not JSON, and detailOr() then gives its fixed
            // sentence. Without the inner catch a plain-text refusal would be taken for a request
            // that failed.
            QJsonValue body;
            try {
                body = reply.json();
            } catch (const HttpFailure &) {
            }
            refused = detailOr(body);
        }
    } catch (const HttpFailure &failure) {
        if (!self) co_return;
        // A refusal can also arrive as an exception that carries the response; it is treated like
        // the status check above.
        if (failure.hasResponse() && failure.kind() == HttpFailure::Kind::BadResponse)
            refused = detailOr(failure.body());
        else
            failed = QStringLiteral("Connection failed: ") + failure.message();
    } catch (...) {
        if (!self) co_return;
        failed = QStringLiteral("Connection failed: ") + failureOwnText(std::current_exception());
    }
    // The server's state is read again after a refusal too, so the page shows a session that is
    // already open there. The wait comes before the toast, and m_opening stays set throughout.
    if (opened || refused) {
        co_await fetchCurrentSession();
        if (!self) co_return;
    }
    if (opened)
        showTilloraSuccess(this, QStringLiteral("Session opened successfully (") + shift.name +
                                     QStringLiteral(")."));
    else if (refused)
        showTilloraError(this, *refused);
    else if (failed)
        showTilloraError(this, *failed);
    // The returns since the flag was set are taken only when the tab is gone, so a living tab gets
    // here and its button is freed.
    m_opening = false;
    rebuild();
}

// Builds the card from scratch for one session. The status chip gets its colours as fixed text, so
// it follows a theme switch only because the tab rebuilds then. The caller adds the card to the
// column.
QWidget *NewSessionTab::sessionCard(const DailyCashSession &s)
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("newSessionCard"));
    module_kit::styleBox(card, 12, {}, {});
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(6);
    const QString range = DailyCashSession::shiftTimeRange(s.shiftStartTime, s.shiftEndTime);
    // For a shift named Morning this gives "Morning (08:00–16:00) • " and the opening day; without
    // a name the title starts with "Session", and without times the brackets are left out.
    QString title = s.shiftName.value_or(QStringLiteral("Session"));
    if (!range.isEmpty()) title += QStringLiteral(" (") + range + QLatin1Char(')');
    title +=
        QStringLiteral(" • ") + s.openedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    auto *head = new QHBoxLayout;
    auto *badge = new TilloraGradientTile(QStringLiteral("point_of_sale"), 10, 22, card);
    badge->setObjectName(QStringLiteral("newSessionBadge"));
    head->addWidget(badge, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    auto *titleLabel = text(title, card, 15, 700);
    titleLabel->setObjectName(QStringLiteral("newSessionTitle"));
    titles->addWidget(titleLabel);
    titles->addWidget(
        text(s.sessionLabel() + QStringLiteral(" - Count ") + QString::number(s.countsCount), card,
             12, 400, module_kit::muted));
    head->addLayout(titles, 1);
    const MirvantoSemantic &semantic = ThemeController::semantic();
    // isOpen() ignores case, so "open" gets the success colour as well. Any other status is muted,
    // and the chip shows the text as the server sent it.
    const QColor chipColor =
        s.isOpen() ? semantic.success : OperationsThemeColors::operationsMuted();
    QColor chipBg = chipColor;
    chipBg.setAlphaF(0.12);
    auto *chip = text(s.status, card, 12, 600, chipColor);
    chip->setObjectName(QStringLiteral("newSessionStatus"));
    chip->setWordWrap(false);
    chip->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px "
                       "10px;")
            .arg(daily_cash_ui::css(chipColor), daily_cash_ui::css(chipBg)));
    head->addWidget(chip, 0, Qt::AlignTop);
    col->addLayout(head);
    col->addWidget(text(s.businessName.value_or(QStringLiteral("Unnamed business")), card));
    col->addWidget(
        text(QStringLiteral("Cashier: ") + s.userName.value_or(QStringLiteral("-")), card));
    if (s.shiftName) {
        QString shift = QStringLiteral("Shift: ") + *s.shiftName;
        if (!range.isEmpty()) shift += QStringLiteral(" (") + range + QLatin1Char(')');
        col->addWidget(text(shift, card));
    }
    QWidget *line = module_kit::divider(card);
    col->addWidget(line);
    // Captures by reference, which holds because it is called only inside this method. The object
    // name goes on the value's label, not on its caption, and the value stays on one line.
    auto addRow = [&](const QString &name, const QString &value, const QString &object) {
        auto *row = new QHBoxLayout;
        row->addWidget(text(name, card, 13, 400, module_kit::muted));
        row->addStretch(1);
        auto *v = text(value, card, 13, 600);
        v->setWordWrap(false);
        v->setObjectName(object);
        row->addWidget(v);
        col->addLayout(row);
    };
    addRow(QStringLiteral("Opened at"), formatDateTime(s.openedAt),
           QStringLiteral("newSessionOpenedAt"));
    addRow(QStringLiteral("Closed at"), formatDateTime(s.closedAt),
           QStringLiteral("newSessionClosedAt"));
    // "_usd" figures are in the business's base currency, whatever it is.
    addRow(QStringLiteral("Opening expected (") + m_base.value_or(QStringLiteral("base")) +
               QLatin1Char(')'),
           formatAmount(s.openingExpectedUsd), QStringLiteral("newSessionOpeningExpected"));
    addRow(QStringLiteral("Counted (closing)"), formatAmount(s.closingCountedUsd),
           QStringLiteral("newSessionCounted"));
    addRow(QStringLiteral("Expected (closing)"), formatAmount(s.closingExpectedUsd),
           QStringLiteral("newSessionExpected"));
    // The only amount shown with a plus, so that a surplus stands out from a shortage.
    addRow(QStringLiteral("Difference (closing)"), formatAmount(s.closingDifferenceUsd, true),
           QStringLiteral("newSessionDifference"));
    // An absent note and an empty one are treated alike: neither gets a heading.
    if (!s.openingNote.value_or(QString()).isEmpty()) {
        col->addWidget(text(QStringLiteral("Opening note:"), card, 13, 600));
        col->addWidget(text(*s.openingNote, card));
    }
    if (!s.closingNote.value_or(QString()).isEmpty()) {
        col->addWidget(text(QStringLiteral("Closing note:"), card, 13, 600));
        col->addWidget(text(*s.closingNote, card));
    }
    return card;
}

// Draws the one view that fits the state, in a fixed order of precedence: loading, load error, no
// session, session. Call it after any change to the members it reads, as nothing else updates the
// page.
void NewSessionTab::rebuild()
{
    // takeAt() hands over the layout item, which is deleted here, while its widget goes through
    // deleteLater(). A click on Refresh gets here while that button's own handler is still
    // running, so deleting it at once would pull it from under the call. Hiding keeps the old
    // widgets from showing beside the new ones until the event loop removes them.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_loading) {
        m_column->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading session..."), 160, this));
        return;
    }
    // A load error hides a session read earlier, so old figures are not shown as current.
    if (m_loadError) {
        auto *error = text(*m_loadError, this, 14, 500, ThemeController::semantic().danger);
        error->setObjectName(QStringLiteral("newSessionLoadError"));
        error->setAlignment(Qt::AlignCenter);
        m_column->addStretch(1);
        m_column->addWidget(error);
        m_column->addStretch(1);
        return;
    }
    if (!m_session) {
        m_column->addStretch(1);
        QLabel *icon = module_kit::glyph(
            QStringLiteral("lock_open"), [] { return ThemeController::semantic().warning; }, 64,
            this);
        icon->setObjectName(QStringLiteral("newSessionPadlock"));
        m_column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *message = text(QStringLiteral("No Cash Session is currently open.\nPlease open a "
                                            "session to start Daily Cash."),
                             this, 14, 400, module_kit::muted);
        message->setObjectName(QStringLiteral("newSessionNone"));
        message->setAlignment(Qt::AlignCenter);
        m_column->addWidget(message);
        // Drawn anew in each state: while m_opening is set it reads "Opening..." and is put in its
        // loading state. The click starts the coroutine and does not wait for it.
        auto *open = new TilloraButton(
            m_opening ? QStringLiteral("Opening...") : QStringLiteral("Open Session"),
            [this] { showShiftPickerAndOpen(); }, TilloraButtonVariant::primary,
            QStringLiteral("play_arrow"), this);
        open->setObjectName(QStringLiteral("newSessionOpen"));
        open->setLoading(m_opening);
        m_column->addWidget(open, 0, Qt::AlignHCenter);
        // Shown only in this view, since the message is about the shifts needed for opening. It
        // stays until fetchShifts() runs again and resets it.
        if (m_actionError) {
            auto *error = text(*m_actionError, this, 13, 500, ThemeController::semantic().danger);
            error->setObjectName(QStringLiteral("newSessionActionError"));
            error->setAlignment(Qt::AlignCenter);
            m_column->addWidget(error);
        }
        m_column->addStretch(1);
        return;
    }
    // The card is made from the stored session, so a currency that arrives later or a theme switch
    // redraws it without a new request.
    m_column->addWidget(sessionCard(*m_session));
    auto *refresh = new TilloraButton(
        QStringLiteral("Refresh"), [this] { fetchCurrentSession(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"), this);
    refresh->setObjectName(QStringLiteral("newSessionRefresh"));
    m_column->addWidget(refresh, 0, Qt::AlignRight);
    m_column->addStretch(1);
}

} // namespace mirvanto
