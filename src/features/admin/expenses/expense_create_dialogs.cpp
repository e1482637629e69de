/*
 * Runs the modal dialogs in which an expense is started or edited, each as a coroutine that
 * finishes once its dialog has closed. The chooser turns a pick into page navigation or, for
 * money, goes on to the form dialog. The new-expense form and the row editor share one routine and
 * differ in name, width and the page they build. A dialog's outcome travels through a local
 * variable of the waiting coroutine, which the signal handlers write by reference before they
 * close the dialog; the dialog's own result code is not read.
 */
#include "features/admin/expenses/expense_create_dialogs.h"

#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_new_page.h"
#include "features/admin/expenses/expenses_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace mirvanto {

namespace {

// One tile of the chooser.
QPushButton *typeTile(const QString &objectName, const QString &icon, const QString &title,
                      const QString &subtitle, QWidget *parent)
{
    auto *tile = new QPushButton(parent);
    tile->setObjectName(objectName);
    tile->setCursor(Qt::PointingHandCursor);
    // A button's size hint comes from its own text and icon, both unset here, so the room for the
    // laid-out children is reserved by hand.
    tile->setMinimumHeight(64);
    // The sheet is passed as a callable that reads the colours each time it runs. It captures the
    // name by value because it may run after this function has returned.
    module_kit::themedSheet(tile, [objectName] {
        return QStringLiteral("QPushButton#%1 { text-align: left; background: %2; "
                              "border: 1px solid %3; border-radius: 12px; }"
                              "QPushButton#%1:hover { border-color: %4; }")
            .arg(objectName, module_kit::surface().name(QColor::HexArgb),
                 module_kit::border().name(QColor::HexArgb),
                 tilloraMessageAccent(TilloraMessageType::info).name(QColor::HexArgb));
    });
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto *glyph = new TilloraIcon(icon, 26, true, tile);
    // The icon and the two labels cover much of the button. Were they not transparent to the
    // mouse, they would be the target of its events instead of the button beneath.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *t = expenses_ui::label(title, 14, 700, {}, tile);
    auto *s = expenses_ui::label(subtitle, 12, 400, module_kit::muted, tile);
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(t);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    return tile;
}

} // namespace

// ---- the chooser ------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> showExpenseCreateTypeDialog(QWidget *context,
                                                             ExpensesAccess access)
{
    // The caller's widget can be destroyed while the chooser waits, so it is watched here and
    // tested before it becomes the parent of a second dialog.
    QPointer<QWidget> guard(context);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *money = typeTile(QStringLiteral("expenseTypeMoney"), QStringLiteral("payments"),
                           QStringLiteral("Money Expense"),
                           QStringLiteral("Pay from cash, mobile, or bank account"), content);
    auto *product = typeTile(QStringLiteral("expenseTypeProduct"), QStringLiteral("inventory_2"),
                             QStringLiteral("Product Expense"),
                             QStringLiteral("Deduct products from inventory"), content);
    auto *service = typeTile(QStringLiteral("expenseTypeService"), QStringLiteral("build_circle"),
                             QStringLiteral("Service Expense"),
                             QStringLiteral("Record a service as an expense"), content);
    column->addWidget(money);
    column->addWidget(product);
    column->addWidget(service);

    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("Choose Expense Type");
    options.content = content;
    options.maxWidth = 430;
    auto *dialog = new TilloraTitledDialog(context, options);
    dialog->setObjectName(QStringLiteral("expenseTypeDialog"));
    // Lives in the coroutine's frame, which stays alive while the dialog is awaited, so the
    // handlers may write it by reference. The connections use the dialog as context and end with
    // it.
    QString choice;
    auto pick = [dialog, &choice](const QString &kind) {
        // Set before accept(), since closing the dialog is what lets the waiting coroutine go on
        // and read it.
        choice = kind;
        dialog->accept();
    };
    QObject::connect(money, &QPushButton::clicked, dialog,
                     [pick] { pick(QStringLiteral("money")); });
    QObject::connect(product, &QPushButton::clicked, dialog,
                     [pick] { pick(QStringLiteral("product")); });
    QObject::connect(service, &QPushButton::clicked, dialog,
                     [pick] { pick(QStringLiteral("service")); });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    // Still empty means that no tile was pressed, however the dialog was closed.
    if (choice.isEmpty()) co_return std::nullopt;
    if (choice == QStringLiteral("product")) {
        // True here says that the navigator was sent to the page, not that an expense has been
        // recorded.
        ExpensesNav::goRoot(ExpensesNav::kProductsNew);
        co_return true;
    }
    if (choice == QStringLiteral("service")) {
        ExpensesNav::goRoot(ExpensesNav::kServicesNew);
        co_return true;
    }
    // Without a living parent no form is opened, and the result reads like a dismissed chooser.
    if (!guard) co_return std::nullopt;
    QCoro::Task<bool> form = showExpenseCreateDialog(guard, std::move(access));
    const bool saved = co_await std::move(form);
    // A form closed without saving gives false, which a caller can tell from the empty result of a
    // dismissed chooser.
    co_return saved;
}

namespace {

// The expense form in a dialog with corners of 12, as wide as `width` gives for the window's
// width (never closer than 16 px to its sides) and at most 90% of its height; it grows with the
// form once its lists have loaded. Only the form's own Close leaves it, and not while it saves:
// a stray press keeps the edits. Gives whether the form saved.
QCoro::Task<bool> showExpenseForm(QWidget *context, QString name, std::function<int(int)> width,
                                  std::function<ExpensesNewPage *(QWidget *card)> makePage)
{
    auto *dialog = new TilloraDialogShell(context);
    dialog->setObjectName(name);
    dialog->setDismissible(false);
    dialog->setCardRadius(12);
    dialog->setFollowContent(true);
    // With a requested width of 700, a window of 1000 by 800 gives min(700, 968) = 700 by 720, and
    // one 600 wide gives 568.
    dialog->setMaximumCardSize([width](const QSize &window) {
        return QSize(qMin(width(window.width()), window.width() - 32), int(window.height() * 0.9));
    });
    dialog->setFillWidth(true);
    auto *layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(0, 0, 0, 0);
    ExpensesNewPage *page = makePage(dialog->card());
    layout->addWidget(page);
    // Becomes true through the page's saved signal alone, so any other way of closing gives false.
    bool saved = false;
    QObject::connect(page, &ExpensesNewPage::saved, dialog, [dialog, &saved](bool) {
        saved = true;
        dialog->accept();
    });
    QObject::connect(page, &ExpensesNewPage::savingChanged, dialog,
                     [dialog](bool saving) { dialog->setBusy(saving); });
    QObject::connect(page, &ExpensesNewPage::closeRequested, dialog, [dialog, page] {
        // Closing during a save would report false while the request is still under way and might
        // yet succeed.
        if (!page->isSaving()) dialog->reject();
    });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    co_return saved;
}

} // namespace

QCoro::Task<bool> showExpenseCreateDialog(QWidget *context, ExpensesAccess access)
{
    QCoro::Task<bool> form = showExpenseForm(
        context, QStringLiteral("expenseCreateDialog"), [](int) { return 700; },
        [access = std::move(access)](QWidget *card) mutable {
            // Moves the captured access out, which is why the lambda is mutable and good for a
            // single call; showExpenseForm makes exactly one.
            return new ExpensesNewPage(std::move(access), card);
        });
    const bool saved = co_await std::move(form);
    co_return saved;
}

QCoro::Task<bool> showExpenseEditorDialog(QWidget *context, ExpensesAccess access, QJsonObject row)
{
    // The card asks for 560 from a window width of 760 on and for 460 below it. The side margin
    // still applies: a window 470 wide gives min(460, 438) = 438. Like the access, the row is
    // moved into the page on the one call.
    QCoro::Task<bool> form = showExpenseForm(
        context, QStringLiteral("expenseEditorDialog"),
        [](int window) { return window >= 760 ? 560 : 460; },
        [access = std::move(access), row = std::move(row)](QWidget *card) mutable {
            return new ExpensesNewPage(std::move(access), std::move(row), card);
        });
    const bool saved = co_await std::move(form);
    co_return saved;
}

} // namespace mirvanto
