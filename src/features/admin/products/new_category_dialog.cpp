#include "features/admin/products/new_category_dialog.h"

#include "features/admin/products/products_theme.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_text_field.h"

#include <QTimer>

namespace mirvanto {

using namespace Qt::StringLiterals;

namespace {

TilloraTitledDialog::Options optionsFor(TilloraTextField *field, TilloraButton *cancel,
                                        TilloraButton *create)
{
    TilloraTitledDialog::Options options;
    options.colors = ProductsThemeColors::surfaceColors();
    options.title = u"New Category"_s;
    options.icon = u"category"_s;
    options.content = field;
    options.actions = {cancel, create};
    options.maxWidth = 420;
    options.contentPadding = QMargins(16, 12, 16, 8);
    return options;
}

TilloraTextField *makeField()
{
    TilloraTextField::Options options;
    options.label = u"Category name"_s;
    options.validator = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().size() < 2) return u"Enter a valid name"_s;
        return std::nullopt;
    };
    auto *field = new TilloraTextField(options);
    field->setObjectName(u"categoryNameField"_s);
    field->setMinimumWidth(360);
    return field;
}

TilloraButton *makeButton(const QString &label, TilloraButtonVariant variant, const QString &icon,
                          const QString &name)
{
    auto *button = new TilloraButton(
        label, [] {}, variant, icon);
    button->setObjectName(name);
    button->setButtonHeight(38);
    return button;
}

} // namespace

NewCategoryDialog::NewCategoryDialog(QWidget *context)
    : NewCategoryDialog(
          context, makeField(),
          makeButton(u"Cancel"_s, TilloraButtonVariant::outline, {}, u"categoryCancelButton"_s),
          makeButton(u"Create"_s, TilloraButtonVariant::primary, u"add"_s,
                     u"categoryCreateButton"_s))
{}

NewCategoryDialog::NewCategoryDialog(QWidget *context, TilloraTextField *field,
                                     TilloraButton *cancel, TilloraButton *create)
    : TilloraTitledDialog(context, optionsFor(field, cancel, create))
    , m_name(field)
{
    setObjectName(u"newCategoryDialog"_s);
    setDismissible(true);
    cancel->setOnPressed([this] { reject(); });
    create->setOnPressed([this] { submit(); });
    connect(field, &TilloraTextField::submitted, this, [this] { submit(); });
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
    if (!m_name->validate()) return;
    accept();
}

QCoro::Task<std::optional<QString>> NewCategoryDialog::ask(QWidget *context)
{
    co_return co_await awaitDialogResult(new NewCategoryDialog(context),
                                         [](NewCategoryDialog *d) { return d->categoryName(); });
}

} // namespace mirvanto
