/*
 * Asks for a category name in a titled dialog and hands the trimmed text back to a coroutine. The
 * field and both buttons are built first, because the base class takes them in its options; the
 * private constructor then wires them to the finished dialog. The Create button and the field's
 * submitted signal both go through submit(), so neither can accept a name that fails the field's
 * validator. Cancel rejects without validating.
 */
#include "features/admin/products/new_category_dialog.h"

#include "features/admin/products/products_theme_colors.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_text_field.h"

#include <QTimer>

#include <algorithm>

namespace mirvanto {

namespace {

TilloraTitledDialog::Options optionsFor(TilloraTextField *field, TilloraButton *cancel,
                                        TilloraButton *create)
{
    TilloraTitledDialog::Options options;
    options.colors = ProductsThemeColors::surfaceColors();
    options.title = QStringLiteral("New Category");
    options.icon = QStringLiteral("category");
    options.content = field;
    options.actions = {cancel, create};
    options.maxWidth = 420;
    options.contentPadding = QMargins(16, 12, 16, 8);
    return options;
}

TilloraTextField *makeField()
{
    TilloraTextField::Options options;
    options.label = QStringLiteral("Category name");
    options.validator = [](const QString &text) -> std::optional<QString> {
        // Trimming comes before the count, so " a " has size 1 and is refused, while " ab " passes
        // with 2.
        if (text.trimmed().size() < 2) return QStringLiteral("Enter a valid name");
        return std::nullopt;
    };
    auto *field = new TilloraTextField(options);
    field->setObjectName(QStringLiteral("categoryNameField"));
    return field;
}

TilloraButton *makeButton(const QString &label, TilloraButtonVariant variant, const QString &icon,
                          const QString &name)
{
    // The handler starts out empty because the dialog does not exist yet when its buttons are
    // made; the private constructor replaces it through setOnPressed.
    auto *button = new TilloraButton(
        label, [] {}, variant, icon);
    button->setObjectName(name);
    button->setButtonHeight(38);
    return button;
}

} // namespace

// Delegating gives the three new widgets names as parameters, so the same pointers can reach both
// the base class options and the wiring in the other constructor's body.
NewCategoryDialog::NewCategoryDialog(QWidget *context)
    : NewCategoryDialog(context, makeField(),
                        makeButton(QStringLiteral("Cancel"), TilloraButtonVariant::outline, {},
                                   QStringLiteral("categoryCancelButton")),
                        makeButton(QStringLiteral("Create"), TilloraButtonVariant::primary,
                                   QStringLiteral("add"), QStringLiteral("categoryCreateButton")))
{}

NewCategoryDialog::NewCategoryDialog(QWidget *context, TilloraTextField *field,
                                     TilloraButton *cancel, TilloraButton *create)
    : TilloraTitledDialog(context, optionsFor(field, cancel, create))
    , m_name(field)
{
    setObjectName(QStringLiteral("newCategoryDialog"));
    setDismissible(true);
    // The name field is 360 wide where the window has the room; a narrow window narrows it to
    // the card (the card's 24 px insets and its 16 px padding each side).
    const auto fitField = [field](const QSize &window) {
        // The insets take 80 px in all: a window 400 wide gives a minimum of 320, one of 440 or
        // more gives the full 360, and one below 80 gives 0 instead of a negative width.
        field->setMinimumWidth(std::clamp(window.width() - 2 * 24 - 2 * 16, 0, 360));
    };
    // The signal connected next only reports later resizes, so the width for the current window
    // has to be set once by hand.
    fitField(hostSize());
    connect(this, &TilloraDialogShell::hostResized, this, fitField);
    cancel->setOnPressed([this] { reject(); });
    create->setOnPressed([this] { submit(); });
    connect(field, &TilloraTextField::submitted, this, [this] { submit(); });
    // Focus waits for the next pass of the event loop, after the constructor has finished. With
    // the field as context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field, [field] {
        if (QWidget *editor = field->editor()) editor->setFocus();
    });
}

QString NewCategoryDialog::categoryName() const
{
    return m_name->text().trimmed();
}

void NewCategoryDialog::submit()
{
    // A name that fails validation leaves the dialog open, so the user can correct it and try
    // again.
    if (!m_name->validate()) return;
    accept();
}

QCoro::Task<std::optional<QString>> NewCategoryDialog::ask(QWidget *context)
{
    co_return co_await awaitDialogResult(new NewCategoryDialog(context),
                                         [](NewCategoryDialog *d) { return d->categoryName(); });
}

} // namespace mirvanto
