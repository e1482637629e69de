/*
 * Builds the widgets the services lists share and runs the asynchronous work behind a row's
 * action. A table comes from listTable, takes its sheet from styleTable and its widths from
 * spreadColumns. listPages fills two of a list's four pages; the caller adds the empty and rows
 * pages before showListPage may pick them. The two coroutines take their texts and callbacks by
 * value, so these last across the waits, and httpFailureText turns a caught failure into words for
 * the user.
 */
#include "features/admin/services/services_ui.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/services/services_colors.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"

#include <QColor>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace mirvanto::services_ui {

QWidget *businessMissing(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *text =
        label(QStringLiteral("Business could not be resolved. Select a business and try again."),
              14, 500, services_colors::businessMissing, holder);
    text->setObjectName(QStringLiteral("servicesBusinessMissing"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text, 0, Qt::AlignCenter);
    return holder;
}

// The sheet selects the table by its object name, so the name must be set before this call. `look`
// is captured by value because the lambda runs again after this function has returned.
void styleTable(QTableView *table, TableLook look)
{
    const auto apply = [table, look] {
        const QString border = OperationsThemeColors::operationsBorder().name(QColor::HexArgb);
        QString sheet = QStringLiteral("QTableView#%1 { background: %2; border: 1px solid %3;")
                            .arg(table->objectName(),
                                 OperationsThemeColors::operationsSurface().name(), border);
        if (!look.margin.isEmpty()) sheet += QStringLiteral(" margin: %1;").arg(look.margin);
        // The leading brace closes the table's own rule, so the margin has to be appended before
        // this point. The two-argument arg fills %1 and %2 at once, and the next one takes %3.
        sheet += QStringLiteral(" }QHeaderView::section { background: %1; color: %2; "
                                "font-weight: %3; font-size: 12px; border: none;")
                     .arg(OperationsThemeColors::operationsTableHeader().name(QColor::HexArgb),
                          OperationsThemeColors::operationsText().name())
                     .arg(look.headerWeight);
        if (look.columnLines) sheet += QStringLiteral(" border-right: 1px solid %1;").arg(border);
        sheet += QStringLiteral(" border-bottom: 1px solid %1; padding: %2; }")
                     .arg(border, look.headerPadding);
        return sheet;
    };
    module_kit::themedSheet(table, apply);
}

QTableView *listTable(QWidget *parent, const QString &objectName, QAbstractItemModel *model,
                      int rowHeight)
{
    auto *table = new QTableView(parent);
    table->setObjectName(objectName);
    table->setModel(model);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed sections follow neither the user's dragging nor their contents, so the widths set by
    // spreadColumns stay.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return table;
}

// Each width but the last is cut to whole pixels: 500 px with three weights of 1 gives 166, 166
// and 500 - 332 = 168. With more than one column the weights must add up to more than zero, as
// they are divided by their sum; an empty list changes nothing.
void spreadColumns(QTableView *table, const QList<std::pair<int, double>> &flex, int minWidth)
{
    double total = 0;
    for (const auto &[c, f] : flex)
        total += f;
    const int available = qMax(minWidth, table->viewport()->width());
    int used = 0;
    for (qsizetype i = 0; i < flex.size(); ++i) {
        const int w =
            i + 1 == flex.size() ? available - used : int(available * flex[i].second / total);
        table->setColumnWidth(flex[i].first, w);
        used += w;
    }
}

ListPages listPages(QWidget *parent, const QString &failureTitle, const QString &failureName,
                    std::function<void()> retry)
{
    ListPages pages;
    pages.stack = new QStackedWidget(parent);
    pages.spinner = spinner(pages.stack);
    // The first page added to a QStackedWidget becomes the current one, so a new list shows the
    // spinner until showListPage is called.
    pages.stack->addWidget(pages.spinner);
    pages.failure = new TilloraLoadFailurePanel(failureTitle, 160, pages.stack);
    pages.failure->setObjectName(failureName);
    pages.failure->setOnRetry(std::move(retry));
    pages.stack->addWidget(pages.failure);
    return pages;
}

// Loading wins over an error left from the last try, and an error wins over emptiness, so a failed
// load does not look like an empty list.
void showListPage(const ListPages &pages, bool loading, const QString &error, bool empty)
{
    if (loading) {
        pages.stack->setCurrentWidget(pages.spinner);
    } else if (!error.isEmpty()) {
        pages.failure->setMessage(error);
        pages.stack->setCurrentWidget(pages.failure);
    } else if (empty) {
        pages.stack->setCurrentWidget(pages.empty);
    } else {
        pages.stack->setCurrentWidget(pages.rows);
    }
}

QString httpFailureText(std::exception_ptr error, const QString &emptyAnswerBody)
{
    try {
        // A null exception_ptr must not be rethrown; it skips the handlers and ends at the last
        // return.
        if (error) std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        // A reply that is not what was asked for (a cut reply, rows of nulls) says so.
        if (failure.kind() == HttpFailure::Kind::BadData && !failure.message().isEmpty())
            return failure.message();
        // A 500 with a blank body and an `emptyAnswerBody` of "{}" reads "HTTP 500 {}"; with
        // neither a response nor any text it reads "HTTP null null".
        const QString status =
            failure.hasResponse() ? QString::number(failure.status()) : QStringLiteral("null");
        QString body = failure.rawText().trimmed();
        if (body.isEmpty())
            body = failure.hasResponse() ? emptyAnswerBody : QStringLiteral("null");
        else if (failure.body().isNull() && !HttpFailure::readableText(failure.rawBody()))
            body = failure.message(); // a page (HTML, a traceback) is not shown as it came
        return QStringLiteral("HTTP ") + status + QLatin1Char(' ') + body;
    } catch (...) {
        return failureOwnText(std::current_exception(), QStringLiteral("Request failed"));
    }
    return QStringLiteral("Request failed");
}

QCoro::Task<> runRowAction(QWidget *host, std::function<QCoro::Task<>()> request, QString action,
                           QString done, std::function<QString(std::exception_ptr)> reason,
                           std::function<void(bool failed)> settled,
                           std::function<QCoro::Task<>()> reload)
{
    QPointer self(host);
    QString failure;
    try {
        QCoro::Task<> running = request();
        co_await std::move(running);
    } catch (...) {
        // `reason` runs before `host` is checked, so it must not rely on `host`. It must also
        // return some text, because an empty one counts as success below.
        failure = reason(std::current_exception());
    }
    if (!self) co_return;
    settled(!failure.isEmpty());
    if (!failure.isEmpty()) {
        showTilloraError(host, action + QStringLiteral(" failed: ") + failure);
        co_return;
    }
    // The reload stands outside the try: an exception from it passes to whoever awaits this task,
    // and `done` is not shown. `host` can go during this wait too, hence the second check.
    QCoro::Task<> reloading = reload();
    co_await std::move(reloading);
    if (self) showTilloraSuccess(host, done);
}

QCoro::Task<QString> chooseExpenseType(QWidget *parent, QString title, QString objectName,
                                       QList<ExpenseTypeChoice> choices)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    TilloraTitledDialog::Options o;
    o.title = std::move(title);
    o.icon = QStringLiteral("add_circle");
    o.content = content;
    auto *dialog = new TilloraTitledDialog(parent, o);
    dialog->setObjectName(objectName);
    // Shared by the buttons and this coroutine, so the answer can still be read once the dialog
    // has closed.
    auto choice = std::make_shared<QString>();
    for (const ExpenseTypeChoice &c : choices) {
        const QString answer = c.answer;
        auto *button = new TilloraButton(
            c.title,
            [dialog, choice, answer] {
                *choice = answer;
                // The answer is stored before accept, which ends the wait below.
                dialog->accept();
            },
            TilloraButtonVariant::outline, QString(), content);
        button->setObjectName(c.objectName);
        button->setExpanded(true);
        button->setButtonHeight(48);
        button->setToolTip(c.subtitle);
        column->addWidget(button);
        auto *sub = label(c.subtitle, 12, 400, module_kit::muted, content);
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int result = co_await std::move(asking);
    if (result != QDialog::Accepted) co_return QString();
    co_return *choice;
}

} // namespace mirvanto::services_ui
