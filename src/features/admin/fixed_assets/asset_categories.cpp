/*
 * Shows the asset categories and runs the dialog that creates or edits one. The view's button and
 * row taps both lead into openCategoryForm, which fills its fields from the given row or from
 * presets, waits for the dialog to close, and reloads the page data after a save. One table of
 * account fields drives the inputs, their layout and the keys sent, so its order ties those three
 * together. Both methods hold the page through a QPointer, because a callback or a server reply
 * can arrive after the page is destroyed.
 */
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>

#include <memory>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

// One row describes one account input. The key serves twice: as the JSON name for reading and
// sending the value, and as the tail of the widget's object name.
struct CategoryField
{
    const char *key;
    const char *label;
    // Used for a new category, and also when the edited row has no value, or null, under this key.
    const char *preset;
    bool required;
    // Read when required is true; for the other rows the field is given an empty string instead.
    const char *message;
};

// Order matters: the form lays these out two by two, puts the last one beside the active switch,
// and readBody matches inputs to keys by index. With nine rows, indexes 0 to 7 form four pairs and
// index 8 is left over. An even number of rows would need a different layout, because the last
// input would already sit in a pair.
const CategoryField kAccountFields[] = {
    {"asset_account_code", "Asset cost account", "1500", false, ""},
    {"accumulated_depreciation_account_code", "Accumulated depreciation account", "1590", false,
     ""},
    {"depreciation_expense_account_code", "Depreciation expense account", "6100", true,
     "Enter an account code."},
    {"impairment_expense_account_code", "Impairment expense account", "6150", true,
     "Enter an account code."},
    {"accumulated_impairment_account_code", "Accumulated impairment account", "1595", true,
     "Enter an account code."},
    {"accounts_payable_account_code", "Accounts payable account", "2100", true,
     "Enter an account code."},
    {"disposal_gain_account_code", "Disposal gain account", "4200", true, "Enter an account code."},
    {"disposal_loss_account_code", "Disposal loss account", "6200", true, "Enter an account code."},
    {"cash_account_code", "Cash / opening balance account", "1000", true, "Enter an account code."},
};

QString startText(const std::optional<QJsonObject> &row, const char *key, const QString &preset)
{
    if (!row) return preset;
    const QJsonValue v = row->value(QLatin1String(key));
    // An absent key and a null value are treated alike, so editing such a row offers the preset,
    // for example 60 for the useful life.
    if (v.isUndefined() || v.isNull()) return preset;
    return lenient::textForm(v);
}

QString objectNameOf(const char *key)
{
    return QStringLiteral("category_") + QLatin1String(key);
}

// "36" -> 36; anything that is not a whole number -> 60.
int wholeMonths(const QString &text)
{
    bool ok = false;
    // Trimming lets " 36 " give 36. Text such as "" or "12.5" fails the conversion and yields 60,
    // so the caller gets a number in either case.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 60;
}

} // namespace

QWidget *FixedAssetsPage::categoriesView()
{
    QPointer<FixedAssetsPage> self(this);
    const bool manage = m_access.canManage();
    QWidget *content = nullptr;
    if (m_categories.isEmpty()) {
        // Without manage rights the button text and the callback are both left empty, so the two
        // conditions must stay in step.
        content = ui::emptyState(QStringLiteral("Create a category before recording fixed assets."),
                                 manage ? QStringLiteral("Create Category") : QString(),
                                 manage ? std::function<void()>([self] {
                                     // The returned task is not awaited. A QCoro task starts at
                                     // once and runs on by itself, so the form stays open after
                                     // this callback ends.
                                     if (self) self->openCategoryForm();
                                 })
                                        : std::function<void()>());
    } else {
        ui::SimpleListSpec spec;
        spec.objectName = QStringLiteral("categoryList");
        spec.rows = m_categories;
        spec.title = [](const QJsonObject &row) {
            return lenient::toString(row.value(QStringLiteral("code"))) + QStringLiteral(" • ") +
                   lenient::toString(row.value(QStringLiteral("name")));
        };
        spec.subtitle = [](const QJsonObject &row) {
            return fa::titleCase(
                       lenient::toString(row.value(QStringLiteral("depreciation_method")))) +
                   QStringLiteral(" • ") +
                   QString::number(fa::asInt(row.value(QStringLiteral("useful_life_months")))) +
                   QStringLiteral(" months • Asset account ") +
                   lenient::toString(row.value(QStringLiteral("asset_account_code")));
        };
        // Formatting the amount needs the live page, so the text falls back to empty once the page
        // is gone.
        spec.trailing = [self](const QJsonObject &row) {
            return self ? QStringLiteral("Threshold ") +
                              self->money(row.value(QStringLiteral("capitalization_threshold")))
                        : QString();
        };
        // For users without manage rights onTap stays unset, and the list is for reading.
        if (manage)
            spec.onTap = [self](const QJsonObject &row) {
                if (self) self->openCategoryForm(row);
            };
        content = ui::scrollingList(spec);
    }
    return ui::panel(QStringLiteral("Asset Categories and Accounting Defaults"), content, true);
}

QCoro::Task<bool> FixedAssetsPage::openCategoryForm(std::optional<QJsonObject> category)
{
    QPointer<FixedAssetsPage> self(this);
    // Empty for a new category. It travels to saveCategory beside the payload, which carries no id
    // of its own.
    const std::optional<qint64> id =
        category ? fa::asNullableInt(category->value(QStringLiteral("id"))) : std::nullopt;
    auto *dialog = new ui::FormDialog(
        this, QStringLiteral("categoryFormDialog"),
        category ? QStringLiteral("Edit Category") : QStringLiteral("New Asset Category"), 680);
    QVBoxLayout *body = dialog->body();

    auto *name =
        ui::field(objectNameOf("name"), QStringLiteral("Category name"),
                  startText(category, "name", {}), 1, QStringLiteral("Enter a category name."));
    auto *code =
        ui::field(objectNameOf("code"), QStringLiteral("Code"), startText(category, "code", {}), 1,
                  QStringLiteral("Enter a category code."));
    body->addWidget(ui::twoFields(name, code));
    auto *description = ui::field(objectNameOf("description"), QStringLiteral("Description"),
                                  startText(category, "description", {}), 2);
    body->addWidget(description);
    const QString method =
        startText(category, "depreciation_method", QStringLiteral("STRAIGHT_LINE"));
    auto *methodField = new ui::ChoiceField(
        objectNameOf("depreciation_method"), QStringLiteral("Depreciation method"),
        {{QStringLiteral("Straight line"), QStringLiteral("STRAIGHT_LINE")},
         {QStringLiteral("Not depreciated"), QStringLiteral("NONE")}},
        method);
    auto *life =
        ui::field(objectNameOf("useful_life_months"), QStringLiteral("Useful life (months)"),
                  startText(category, "useful_life_months", QStringLiteral("60")));
    body->addWidget(ui::twoFields(methodField, life));
    auto *threshold = ui::field(
        objectNameOf("capitalization_threshold"), QStringLiteral("Capitalization threshold"),
        startText(category, "capitalization_threshold", QStringLiteral("0")));
    auto *residual =
        ui::field(objectNameOf("residual_value_percent"), QStringLiteral("Residual value %"),
                  startText(category, "residual_value_percent", QStringLiteral("0")));
    body->addWidget(ui::twoFields(threshold, residual));
    QList<TilloraTextField *> accounts;
    for (const CategoryField &f : kAccountFields)
        accounts.push_back(ui::field(objectNameOf(f.key), QLatin1String(f.label),
                                     startText(category, f.key, QLatin1String(f.preset)), 1,
                                     f.required ? QLatin1String(f.message) : QString()));
    // The bound i + 1 keeps each pair inside the list: with nine inputs the last pass has i = 6,
    // and i = 8 ends the loop. Input 8 is placed further down, next to the active switch.
    for (int i = 0; i + 1 < accounts.size(); i += 2)
        body->addWidget(ui::twoFields(accounts.at(i), accounts.at(i + 1)));
    // An explicit JSON false is what makes a category inactive here. A new category, or a row
    // where is_active is missing or null, starts as active.
    const bool active =
        !category || category->value(QStringLiteral("is_active")) != QJsonValue(false);
    auto *activeBox = new QWidget;
    auto *activeRow = new QHBoxLayout(activeBox);
    activeRow->setContentsMargins(0, 4, 0, 0);
    auto *activeTexts = new QVBoxLayout;
    activeTexts->setSpacing(2);
    activeTexts->addWidget(ui::label(QStringLiteral("Active category"), 13, 600));
    auto *activeSub = ui::label(
        QStringLiteral("Inactive categories cannot be used for new assets."), 12, 400, ui::muted);
    activeSub->setWordWrap(true);
    activeTexts->addWidget(activeSub);
    activeRow->addLayout(activeTexts, 1);
    auto *activeSwitch = new TilloraSwitch(active);
    activeSwitch->setObjectName(objectNameOf("is_active"));
    activeRow->addWidget(activeSwitch);
    body->addWidget(ui::twoFields(accounts.last(), activeBox));
    body->addStretch(1);

    // Captures the widget pointers, not their texts, so a call reads what the fields hold at that
    // moment. It also reaches the page through baseDecimals(), so it has to run after the save
    // handler's page check.
    auto readBody = [=]() {
        QJsonObject out;
        out.insert(QStringLiteral("name"), name->text().trimmed());
        // Codes are sent in capitals: " veh1 " becomes "VEH1".
        out.insert(QStringLiteral("code"), code->text().trimmed().toUpper());
        out.insert(QStringLiteral("description"), description->text().trimmed());
        out.insert(QStringLiteral("depreciation_method"), methodField->value());
        out.insert(QStringLiteral("useful_life_months"), wholeMonths(life->text()));
        out.insert(QStringLiteral("capitalization_threshold"),
                   fa::numberOfText(threshold->text()).toJsonNumber(baseDecimals()));
        out.insert(QStringLiteral("residual_value_percent"),
                   fa::numberOfText(residual->text()).toJsonNumber(2));
        // Index i names the same account in both lists, because accounts was filled by walking
        // kAccountFields in order.
        for (qsizetype i = 0; i < accounts.size(); ++i)
            out.insert(QLatin1String(kAccountFields[i].key), accounts.at(i)->text().trimmed());
        out.insert(QStringLiteral("is_active"), activeSwitch->isChecked());
        return out;
    };

    // Shared with the save, which may end after this form has returned (the page and its dialog
    // gone while the request was on its way).
    auto saved = std::make_shared<bool>(false);
    dialog->addAction(QStringLiteral("categoryCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    TilloraButton *save =
        dialog->addAction(QStringLiteral("categorySave"), QStringLiteral("Save Category"),
                          TilloraButtonVariant::primary, QStringLiteral("save"), {});
    // The handler is set after addAction because it needs the button which that call returns, to
    // pass it on to submit.
    save->setOnPressed([=] {
        if (!validateTilloraFields(dialog->bodyWidget())) return;
        // The page check has to come first: refuseWithoutBase(), readBody() and m_api below all
        // need a live page.
        if (!self || self->refuseWithoutBase()) return;
        const QJsonObject payload = readBody();
        // A local copy goes into the coroutine, so the request works on its own api object instead
        // of reading the page's member later.
        const FixedAssetsApi api = m_api;
        dialog->submit(save, [=]() -> QCoro::Task<bool> {
            try {
                QCoro::Task<QJsonObject> saving = api.saveCategory(payload, id);
                co_await std::move(saving);
            } catch (...) {
                // The request may fail after the page is gone, and then there is nowhere to show
                // the message. The result is false either way.
                if (self)
                    self->message(failureText(QStringLiteral("Unable to save category: "),
                                              std::current_exception()),
                                  TilloraMessageType::error);
                co_return false;
            }
            *saved = true;
            co_return true;
        });
    });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    // The page can disappear while the dialog is open, so it is tested before any member is used
    // below.
    if (!self || !*saved) co_return false;
    message(QStringLiteral("Asset category saved."), TilloraMessageType::success);
    // Awaited, so a caller that receives true gets it after the reload has ended. No member is
    // used after this wait, hence no second page check.
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
    co_return true;
}

} // namespace mirvanto
