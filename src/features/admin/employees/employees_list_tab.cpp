/*
 * Loads the employees, shows them as pages of cards and carries out the changes asked for on a
 * card. Everything on screen is built by render from m_rows, m_error, m_loading, m_page, m_busy
 * and m_wide, so code that changes one of these has to call it afterwards. A press on a card goes
 * through a confirm dialog to the API and then to reload, which brings the new state back as rows.
 * The coroutines hold a QPointer to the tab and test it after each wait before touching members,
 * because the tab can be gone by then.
 */
#include "features/admin/employees/employees_list_tab.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/employees/employees_ui.h"
#include "features/admin/employees/models/employee_rows.h"
#include "platform/gui_turns.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_toasts.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// A missing position reads "Employee", while a missing username or email reads "-".
QString detailText(const QJsonObject &row)
{
    const QString position = lenient::toTrimmedString(row, QStringLiteral("position"));
    auto orDash = [&row](const char *key) {
        const QString text = lenient::textForm(row.value(QLatin1String(key)));
        return text.isEmpty() ? QStringLiteral("-") : text;
    };
    // All three values go in through one arg call, so a "%2" inside an employee's own data is not
    // taken for a placeholder, as it would be with chained calls.
    return QStringLiteral("%1  •  Username: %2  •  Email: %3")
        .arg(position.isEmpty() ? QStringLiteral("Employee") : position, orDash("username"),
             orDash("email"));
}

// A labelled switch whose position follows only the data: a click asks for the change and
// puts the switch back.
QWidget *rowSwitch(const QString &label, bool value, bool enabled, const QString &name,
                   std::function<void(bool)> onChanged, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(employees_ui::muted(label, 13, box));
    auto *toggle = new TilloraSwitch(value, box);
    toggle->setObjectName(name);
    toggle->setEnabled(enabled);
    QObject::connect(toggle, &QAbstractButton::clicked, box,
                     [toggle, value, onChanged = std::move(onChanged)](bool requested) {
                         // The click has already flipped the switch, so it is set back before
                         // anyone is told. With value true, a click gives requested false: the
                         // switch returns to on and onChanged(false) asks for the change.
                         // setChecked does not emit clicked, so this does not call itself.
                         toggle->setChecked(value);
                         onChanged(requested);
                     });
    line->addWidget(toggle);
    return box;
}

} // namespace

EmployeesListTab::EmployeesListTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("employeesListTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *bar = new QHBoxLayout;
    bar->addWidget(employees_ui::title(QStringLiteral("Employee List"), 16, this), 1);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { reload(); }, this);
    refresh->setObjectName(QStringLiteral("employeesListRefresh"));
    bar->addWidget(refresh);
    column->addLayout(bar);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 counts only while the focus is in this tab or one of its children, so the other sections
    // keep the key for themselves.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { reload(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("employeesListScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    render();
    QPointer<EmployeesListTab> self(this);
    // The first load waits for the event loop, so it starts after the constructor has returned.
    QTimer::singleShot(0, this, [self] {
        if (self) self->reload();
    });
}

// Takes a ticket, waits for the rows, and changes m_rows, m_error and m_loading only if no later
// reload has taken a newer ticket. An overtaken load just redraws what is there. A failed load
// ends up in m_error and is not thrown on, so the methods that await this one do not see it as a
// failure of their own.
QCoro::Task<> EmployeesListTab::reload()
{
    QPointer<EmployeesListTab> self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    // With rows present this keeps their cards on screen during the load; with none it puts up the
    // loading panel.
    render();
    try {
        QCoro::Task<EmployeeRowList> loading = EmployeesApi::rows();
        EmployeeRowList rows = co_await loading;
        if (!self) co_return;
        if (m_loads.isCurrent(ticket)) {
            m_loading = false;
            // showRows draws the result itself, so m_loading has to be false before it and no
            // second render is needed.
            showRows(std::move(rows));
            co_return;
        }
    } catch (const HttpFailure &failure) {
        if (!self) co_return;
        if (m_loads.isCurrent(ticket)) {
            // The failure stays on the page with Retry, above the rows of the last good load.
            m_error = tilloraErrorMessage(failure, QStringLiteral("Unable to load employees."));
            showTilloraError(this, QStringLiteral("Unable to load employees."));
        }
    } catch (...) {
        if (!self) co_return;
        if (m_loads.isCurrent(ticket)) m_error = QStringLiteral("Unable to load employees.");
    }
    // Cleared before the redraw, because render holds the failure panel back while a load is
    // running.
    if (m_loads.isCurrent(ticket)) m_loading = false;
    render();
}

// The page stays where it was unless the new rows no longer reach it. On page 2 of 120 rows, a
// load of 60 leaves two pages and the clamp gives page 1. The rows must be stored first, as
// pageCount reads them.
void EmployeesListTab::showRows(EmployeeRowList rows, bool fromStart)
{
    m_rows = std::move(rows);
    m_error.reset();
    if (fromStart) m_page = 0;
    m_page = std::clamp(m_page, 0, pageCount() - 1);
    render();
}

// Rounds up: 50 rows give 99 / 50 = 1 page and 51 give 100 / 50 = 2. No rows would give 0, so the
// floor of 1 keeps the upper bound of the page clamps from going below 0.
int EmployeesListTab::pageCount() const
{
    return std::max<int>(1, int((m_rows.size() + kPageSize - 1) / kPageSize));
}

// A page out of range becomes the nearest one there is, and asking for the page already shown
// costs no redraw.
void EmployeesListTab::showPage(int page)
{
    const int wanted = std::clamp(page, 0, pageCount() - 1);
    if (wanted == m_page) return;
    m_page = wanted;
    render();
    // Comes after render, which puts the old scroll position back on the new body.
    m_scroll->verticalScrollBar()->setValue(0);
}

void EmployeesListTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // 32 is the left and right margin of the column, 16 each, so the cards turn wide at a tab
    // width of 752. Only crossing that point redraws; other resizes are left to the layouts.
    const bool wide = width() - 32 >= kWideCardWidth;
    if (wide == m_wide) return;
    m_wide = wide;
    render();
}

// Builds a new body from the current state and swaps it in at the end; the old cards are not
// updated in place. The failure panel can stand above the cards, while the loading panel, the
// empty panel and the cards exclude one another.
void EmployeesListTab::render()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("employeesListBody"));
    // Cards added below the fold make the body taller: what is on screen is not drawn again.
    body->setAttribute(Qt::WA_StaticContents);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (m_error && !m_loading) {
        auto *failure = new TilloraLoadFailurePanel(QStringLiteral("Could not load employees"),
                                                    m_rows.isEmpty() ? 160 : 0, body);
        failure->setObjectName(QStringLiteral("employeesLoadFailure"));
        failure->setMessage(*m_error);
        failure->setOnRetry([this] { reload(); });
        column->addWidget(failure);
    }
    if (m_loading && m_rows.isEmpty()) {
        column->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading employees..."), 160, body));
    } else if (m_rows.isEmpty()) {
        // After a failed load it is not known that there are no employees, so the failure panel
        // stands alone without the empty one.
        if (m_error) {
            column->addStretch(1);
            employees_ui::replaceBody(m_scroll, body);
            return;
        }
        column->addWidget(
            employees_ui::noEmployeesPanel(QStringLiteral("employeesListEmpty"), body));
    } else {
        // Row numbers here count through the whole list and end is one past the last. Page 2 of
        // 120 rows has first 100, end 120 and now 112: twelve cards are made here and eight are
        // left to addCards.
        const int first = m_page * kPageSize;
        const int end = std::min<int>(int(m_rows.size()), first + kPageSize);
        // The cards a window shows first are made now, the rest of the page on the next turns:
        // a whole page of cards laid out in one go holds the first frame back.
        const int now = std::min(end, first + kCardsPerTurn);
        for (int i = first; i < now; ++i)
            column->addWidget(card(m_rows.at(i), i, body));
        // The pager is made before the page is complete, and its label already counts the cards
        // still to come.
        if (pageCount() > 1) column->addWidget(pager(first, end, body));
        if (now < end) gui_turns::queue(body, [this, body, now, end] { addCards(body, now, end); });
    }
    column->addStretch(1);
    employees_ui::replaceBody(m_scroll, body);
}

// Adds the next few cards to a page that is already on screen and queues itself again until end is
// reached. A full page of 50 has 38 cards left after the first 12, which at two a time takes 19
// turns.
void EmployeesListTab::addCards(QWidget *body, int from, int end)
{
    // A later render has replaced this page, and maybe the rows it showed.
    if (m_scroll->widget() != body) return;
    auto *column = static_cast<QVBoxLayout *>(body->layout());
    // In after the cards made so far: above the pager, or above the closing stretch.
    const auto *bar =
        body->findChild<QWidget *>(QStringLiteral("employeesPager"), Qt::FindDirectChildrenOnly);
    // Without a pager the last item is the stretch: 12 cards and the stretch make 13 items, so the
    // next card goes in at 12. Anything above the cards, such as the failure panel, is counted too
    // and does not upset the place.
    int at = bar ? column->indexOf(bar) : column->count() - 1;
    const int to = std::min(end, from + kLaterCardsPerTurn);
    for (int i = from; i < to; ++i) {
        QWidget *added = card(m_rows.at(i), i, body);
        column->insertWidget(at++, added);
        // Shown now, in this job's turn: left to the layout, the shows of every card added
        // would come in one later turn together.
        added->show();
    }
    if (to < end) gui_turns::queue(body, [this, body, to, end] { addCards(body, to, end); });
}

// The label counts from 1, so first needs one added, while end, being one past the last row, is
// already the right number: 100 and 120 read "101-120 of 120".
QWidget *EmployeesListTab::pager(int first, int end, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("employeesPager"));
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    // The C locale writes plain digits without group separators, whatever language the system
    // uses.
    const QLocale c = QLocale::c();
    auto *where = employees_ui::muted(
        QStringLiteral("%1-%2 of %3")
            .arg(c.toString(first + 1), c.toString(end), c.toString(qint64(m_rows.size()))),
        13, bar);
    where->setObjectName(QStringLiteral("employeesPageLabel"));
    line->addWidget(where, 1);
    auto *previous = new TilloraIconButton(
        QStringLiteral("chevron_left"), QStringLiteral("Previous page"),
        [this] { showPage(m_page - 1); }, bar);
    previous->setObjectName(QStringLiteral("employeesPagePrevious"));
    previous->setEnabled(m_page > 0);
    line->addWidget(previous);
    auto *next = new TilloraIconButton(
        QStringLiteral("chevron_right"), QStringLiteral("Next page"),
        [this] { showPage(m_page + 1); }, bar);
    next->setObjectName(QStringLiteral("employeesPageNext"));
    next->setEnabled(m_page + 1 < pageCount());
    line->addWidget(next);
    return bar;
}

// index is the row's place in the whole list, not on the page, so the object names go on counting:
// the first card of page 1 is employeeCard50.
QWidget *EmployeesListTab::card(const QJsonObject &row, int index, QWidget *parent)
{
    const auto id = employeeIdOf(row);
    const QString name = employeeNameOf(row);
    // A row without an id cannot be named to the API, so it is treated as busy for good. The flag
    // is read once, while the card is made, so a change of m_busy shows only after a render.
    const bool busy = !id || m_busy.contains(*id);
    auto *card = new employees_ui::Panel(parent);
    card->setObjectName(QStringLiteral("employeeCard%1").arg(index));
    const bool wide = m_wide;
    auto *line = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    line->setSpacing(8);
    static_cast<QVBoxLayout *>(card->layout())->addLayout(line);

    auto *details = new QWidget(card);
    auto *text = new QVBoxLayout(details);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    auto *title = employees_ui::title(name, 15, details);
    title->setObjectName(QStringLiteral("employeeName%1").arg(index));
    text->addWidget(title);
    auto *meta = employees_ui::muted(detailText(row), 12, details);
    meta->setObjectName(QStringLiteral("employeeMeta%1").arg(index));
    text->addWidget(meta);
    line->addWidget(details, 1);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    QPointer<EmployeesListTab> self(this);
    // The 0 standing in for a missing id does not reach the API: such a row counts as busy, its
    // switches are disabled and its delete button gets no handler.
    const qint64 rowId = id.value_or(0);
    const bool active = lenient::toBoolStrict(row, "is_active");
    const bool login = lenient::toBoolStrict(row, "can_login");
    controls->addWidget(rowSwitch(
        QStringLiteral("Active"), active, !busy, QStringLiteral("employeeActive%1").arg(index),
        [self, rowId, name](bool on) {
            // The returned task is dropped on purpose of the call's form: a QCoro task starts at
            // once and runs on without its handle.
            if (self) self->switchActive(rowId, name, on);
        },
        card));
    controls->addWidget(rowSwitch(
        QStringLiteral("Login"), login, !busy, QStringLiteral("employeeLogin%1").arg(index),
        [self, rowId, name](bool on) {
            if (self) self->switchLogin(rowId, name, on);
        },
        card));
    auto *remove =
        new TilloraIconButton(QStringLiteral("delete"), QStringLiteral("Delete employee"), card);
    remove->setObjectName(QStringLiteral("employeeDelete%1").arg(index));
    remove->setDanger(true);
    if (!busy)
        remove->setOnPressed([self, rowId, name] {
            if (self) self->deleteRow(rowId, name);
        });
    controls->addWidget(remove);
    if (!wide) controls->addStretch(1);
    line->addLayout(controls);
    return card;
}

// on is the position asked for, not the present one. This is a plain function that passes on the
// task of withRowBusy; the id is captured by value because the action runs only after the dialog
// has been answered.
QCoro::Task<> EmployeesListTab::switchActive(qint64 id, QString name, bool on)
{
    if (on)
        return withRowBusy(id, QStringLiteral("Activate employee?"),
                           QStringLiteral("Allow %1 to work in this business?").arg(name),
                           [id] { return EmployeesApi::activate(id); });
    return withRowBusy(id, QStringLiteral("Suspend employee?"),
                       QStringLiteral("Suspend %1 from this business?").arg(name),
                       [id] { return EmployeesApi::suspend(id); });
}

// Takes the same path as switchActive, and shares its busy mark: while either change runs, both
// switches of the row are locked.
QCoro::Task<> EmployeesListTab::switchLogin(qint64 id, QString name, bool on)
{
    if (on)
        return withRowBusy(id, QStringLiteral("Enable login?"),
                           QStringLiteral("Allow %1 to sign in?").arg(name),
                           [id] { return EmployeesApi::enableLogin(id); });
    return withRowBusy(id, QStringLiteral("Disable login?"),
                       QStringLiteral("Prevent %1 from signing in?").arg(name),
                       [id] { return EmployeesApi::disableLogin(id); });
}

// Asks, marks the row busy, runs the action and reloads before letting the row go. The texts and
// the action are taken by value since the coroutine lives on after its caller has returned, when
// references to them would dangle.
QCoro::Task<> EmployeesListTab::withRowBusy(qint64 id, QString title, QString message,
                                            std::function<QCoro::Task<>()> action)
{
    QPointer<EmployeesListTab> self(this);
    if (m_busy.contains(id)) co_return;
    QCoro::Task<bool> asking =
        showTilloraConfirmDialog(this, title, message, QStringLiteral("Confirm"));
    const bool confirmed = co_await asking;
    // The id is looked up again because the row is not marked while the dialog is open, and
    // another change to it may have started in the meantime.
    if (!self || !confirmed || m_busy.contains(id)) co_return;
    m_busy.insert(id);
    render();
    try {
        QCoro::Task<> running = action();
        co_await running;
        if (!self) co_return;
        // The row stays locked until the reload is over, so its switches can be pressed again only
        // when the load has finished.
        QCoro::Task<> reloading = reload();
        co_await reloading;
    } catch (const HttpFailure &) {
        if (self) showTilloraError(this, QStringLiteral("Unable to update employee."));
    } catch (...) {
    }
    // Success and failure both arrive here, so an id does not stay in m_busy. The reload drew the
    // card while it was still marked, which is why one more render is needed to unlock it.
    if (!self) co_return;
    m_busy.remove(id);
    render();
}

// Turns away a row that is busy with a switch change, then asks and removes. The success message
// waits for the reload to finish; if the removal fails there is no reload and the card stays. An
// HttpFailure caught here comes from the removal, as reload handles its own.
QCoro::Task<> EmployeesListTab::deleteRow(qint64 id, QString name)
{
    QPointer<EmployeesListTab> self(this);
    if (m_busy.contains(id)) co_return;
    QCoro::Task<bool> asking =
        showTilloraConfirmDialog(this, QStringLiteral("Delete employee?"),
                                 QStringLiteral("Delete %1 from employee management?").arg(name),
                                 QStringLiteral("Confirm"), true);
    const bool confirmed = co_await asking;
    if (!self || !confirmed) co_return;
    try {
        QCoro::Task<> removing = EmployeesApi::remove(id);
        co_await removing;
        if (!self) co_return;
        QCoro::Task<> reloading = reload();
        co_await reloading;
        if (self) showTilloraSuccess(this, QStringLiteral("Employee deleted."));
    } catch (const HttpFailure &) {
        if (self) showTilloraError(this, QStringLiteral("Unable to delete employee."));
    } catch (...) {
    }
}

} // namespace mirvanto
