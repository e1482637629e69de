/*
 * Registers a new fixed asset or edits a stored one in a single dialog form. openAssetForm checks
 * that branches and categories exist, fills a shared AssetFormState and the fields, and wires the
 * fields to each other, with refresh bringing visibility and notes in line with the state. Saving
 * runs in order: field validators, cross-field checks, the payload, create or update, then the
 * picture. Once a create succeeds, the state holds the asset and the same form goes on as an edit.
 * A create whose answer was lost is looked up by holdsAssetBody before it is sent again.
 */
#include "core/currency/tillora_fx_rates.h"
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "features/admin/settings/models/create_once.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_field.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QTimer>

#include <utility>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

// The picture block: the picture beside its actions from 540 px, else above them.
class PictureBlock : public QFrame
{
public:
    // Lays out the preview, status line and buttons but decides nothing: the buttons get empty
    // handlers, and openAssetForm reaches the public members to set handlers, texts and
    // visibility.
    PictureBlock()
    {
        setObjectName(QStringLiteral("assetImagePicker"));
        module_kit::styleBox(this, 8, ui::surface, ui::border);
        m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_box->setContentsMargins(10, 10, 10, 10);
        m_box->setSpacing(12);
        preview = new ui::AssetImagePreview({}, {}, {}, true, this);
        preview->setFixedSize(220, 150);
        m_box->addWidget(preview);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        texts->addWidget(ui::label(QStringLiteral("Asset image"), 14, 600, {}, this));
        status = ui::label({}, 12, 400, ui::muted, this);
        status->setObjectName(QStringLiteral("assetImageStatus"));
        texts->addWidget(status);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        choose = new TilloraButton(QStringLiteral("Choose Image"), {},
                                   TilloraButtonVariant::outline, QStringLiteral("image"), this);
        choose->setObjectName(QStringLiteral("assetChooseImage"));
        choose->setButtonHeight(34);
        remove = new TilloraButton(QStringLiteral("Remove"), {}, TilloraButtonVariant::ghost,
                                   QStringLiteral("close"), this);
        remove->setObjectName(QStringLiteral("assetRemoveImage"));
        remove->setButtonHeight(34);
        buttons->addWidget(choose);
        buttons->addWidget(remove);
        buttons->addStretch(1);
        texts->addLayout(buttons);
        texts->addStretch(1);
        m_box->addLayout(texts, 1);
    }
    ui::AssetImagePreview *preview = nullptr;
    QLabel *status = nullptr;
    TilloraButton *choose = nullptr;
    TilloraButton *remove = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        // From 540 on the picture is 220 by 150 beside the texts; at 539 it moves on top, 180 high
        // and as wide as the block.
        const bool wide = event->size().width() >= 540;
        m_box->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (wide)
            preview->setFixedSize(220, 150);
        else {
            // Only the height is fixed here, so the width limits left behind by setFixedSize have
            // to be opened again, or the picture would remain 220 wide.
            preview->setFixedHeight(180);
            preview->setMinimumWidth(0);
            preview->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }

private:
    QBoxLayout *m_box = nullptr;
};

// Reads a whole number and gives the fallback for anything else: " 48 " gives 48, while "", "4.5"
// and a number too large for int give the fallback. Callers choose a fallback that suits them: the
// payload sends 60, the check uses 0 so that unreadable text is refused.
int wholeOr(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Start text of a field. The fallback is used when there is no asset or when the key is missing or
// null; a stored empty string is not replaced, so a caller that wants a default for it has to test
// the result itself.
QString startText(const std::optional<QJsonObject> &asset, const char *key,
                  const QString &fallback = {})
{
    if (!asset) return fallback;
    const QJsonValue v = asset->value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    return lenient::textForm(v);
}

// "FX rate used" with its direction for a currency other than the base: the rate is that
// currency's units for one unit of the base ("USD per 1 KES").
QString rateLabel(const QString &currency, const QString &base)
{
    // Without a second currency there is no direction to name, which covers both the base itself
    // and a base that is not known.
    if (currency == base || base.isEmpty()) return QStringLiteral("FX rate used");
    return QStringLiteral("FX rate used (%1 per 1 %2)").arg(currency, base);
}

// Asks the latest rate of `currency` against the base and hands it to `take` while the form
// still waits for it.
QCoro::Task<> askRate(QPointer<QWidget> form, QString base, QString currency,
                      std::function<void(Decimal)> take)
{
    QCoro::Task<std::optional<Decimal>> asking = TilloraFxRates::latestExactRate(base, currency);
    const std::optional<Decimal> rate = co_await std::move(asking);
    // The callback works on plain pointers to the form's fields, so it is called only while the
    // form lives. If no rate comes back it is not called at all, and the rate field stays as it
    // was.
    if (form && rate) take(*rate);
}

// Everything the form holds while its dialog is open.
struct AssetFormState
{
    // Whether this is set decides between create and edit throughout the form, in the validators,
    // refresh, payload, check and save. It changes from empty to set when a create succeeds.
    std::optional<QJsonObject> asset; // the asset being edited (a created one after a save)
    QList<QJsonObject> offered;
    std::optional<qint64> categoryId;
    QString currency;
    // Content of a newly picked picture; empty means nothing is waiting to be uploaded. It takes
    // precedence over removePicture when the form is saved.
    QByteArray pickedBytes;
    QString pickedName;
    QString existingUrl;
    // Set by the remove button and cleared by a new pick, so the last action of the user wins.
    bool removePicture = false;
    QDate acquisition;
    QDate available;
    std::optional<QDate> warranty;
    bool trackWarranty = false;
    // Set only when both the asset and its picture step have gone through. After the dialog closes
    // this alone decides whether a success message, reload and details follow.
    bool saved = false;
    QJsonObject savedAsset;
    // A create went unanswered: the next try reads back first. The ids of the assets of the
    // typed name before the first try (none: they could not be read), so that a read-back
    // tells the asset made here from like ones registered earlier.
    bool createUnsure = false;
    std::optional<QSet<qint64>> knownBefore;
    // The rate asked for the picked currency: the pick it belongs to (a later pick drops it),
    // and whether the user has typed a rate since the pick (a late reply then leaves it).
    int ratePick = 0;
    bool rateTyped = false;

    QJsonObject selectedCategory() const
    {
        // Looks among the offered categories for the chosen id and falls back to the first one.
        // With an empty list, value(0) gives an empty object instead of failing.
        for (const QJsonObject &c : offered)
            if (categoryId && fa::asInt(c.value(QStringLiteral("id"))) == *categoryId) return c;
        return offered.value(0);
    }
};

} // namespace

// Tells whether a stored row matches what was sent. Five texts are compared trimmed, the category
// as an id and the cost as a number, so a stored "1500.00" equals a sent 1500. Fields outside this
// set, such as location or description, may differ without spoiling the match.
bool FixedAssetsPage::holdsAssetBody(const QJsonObject &row, const QJsonObject &body)
{
    const auto text = [](const QJsonObject &o, const char *key) {
        return lenient::textForm(o.value(QLatin1String(key))).trimmed();
    };
    for (const char *key :
         {"name", "serial_number", "barcode", "acquisition_date", "available_for_use_date"})
        if (text(row, key) != text(body, key)) return false;
    return fa::asInt(row.value(QStringLiteral("category"))) ==
               fa::asInt(body.value(QStringLiteral("category"))) &&
           fa::number(row.value(QStringLiteral("original_cost"))) ==
               fa::number(body.value(QStringLiteral("original_cost")));
}

// An empty asset means registration, a set one means editing. The coroutine ends early when a
// precondition is missing, and otherwise stays suspended until the dialog closes, after which it
// reloads the page and opens the details.
QCoro::Task<> FixedAssetsPage::openAssetForm(std::optional<QJsonObject> asset)
{
    QPointer<FixedAssetsPage> self(this);
    // A branch is required because the first one serves as the default below, and first() must not
    // be called on an empty list.
    if (m_branches.isEmpty()) {
        message(QStringLiteral("Create a branch first."), TilloraMessageType::warning);
        co_return;
    }
    QList<QJsonObject> offered;
    // An edit offers inactive categories too, so that the asset's present category can be shown.
    // For a new asset only an explicit false excludes a category; one without the is_active key is
    // offered.
    for (const QJsonObject &c : m_categories)
        if (asset || c.value(QStringLiteral("is_active")) != QJsonValue(false))
            offered.push_back(c);
    if (m_categories.isEmpty() || offered.isEmpty()) {
        // Two situations share this dialog, no categories at all or only inactive ones, and differ
        // just in title and text. For an edit only the first can occur, since nothing is filtered
        // out then.
        const bool none = m_categories.isEmpty();
        auto *ask = new ui::FormDialog(this, QStringLiteral("createCategoryFirstDialog"),
                                       none ? QStringLiteral("Create Category First")
                                            : QStringLiteral("Active Category Required"),
                                       460);
        auto *text = ui::label(
            none ? QStringLiteral("Fixed assets need a category for useful life, capitalization "
                                  "threshold and accounting accounts. Create a category now?")
                 : QStringLiteral("All existing asset categories are inactive. Create a new active "
                                  "category or reactivate an existing one before registering "
                                  "assets."),
            14);
        text->setWordWrap(true);
        ask->body()->addWidget(text);
        ask->addAction(QStringLiteral("createCategoryCancel"), QStringLiteral("Cancel"),
                       TilloraButtonVariant::ghost, {}, [ask] { ask->reject(); });
        ask->addAction(QStringLiteral("createCategoryConfirm"), QStringLiteral("Create Category"),
                       TilloraButtonVariant::primary, QStringLiteral("category"),
                       [ask] { ask->accept(); });
        QCoro::Task<int> asking = awaitDialog(ask);
        const bool create = co_await std::move(asking) == QDialog::Accepted;
        if (!self || !create) co_return;
        QCoro::Task<bool> creating = openCategoryForm();
        const bool made = co_await std::move(creating);
        if (!self || !made) co_return;
        // Starts over instead of continuing, because offered was computed before the category was
        // made. The new call filters m_categories as they stand by then and asks again if there is
        // still none to offer.
        QCoro::Task<> again = openAssetForm(asset);
        co_await std::move(again);
        co_return;
    }

    auto state = std::make_shared<AssetFormState>();
    state->asset = asset;
    state->offered = offered;
    const qint64 firstCategory = fa::asInt(offered.first().value(QStringLiteral("id")));
    // The stored category of an edited asset comes first; where it is missing, the first offered
    // one is taken, so categoryId has a value by the time the fields are built.
    state->categoryId = asset ? fa::asNullableInt(asset->value(QStringLiteral("category")))
                              : std::optional<qint64>(firstCategory);
    if (!state->categoryId) state->categoryId = firstCategory;
    std::optional<qint64> branchId =
        asset ? fa::asNullableInt(asset->value(QStringLiteral("branch"))) : std::nullopt;
    if (!branchId) branchId = fa::asInt(m_branches.first().value(QStringLiteral("id")));
    const std::optional<qint64> custodianId =
        asset ? fa::asNullableInt(asset->value(QStringLiteral("custodian"))) : std::nullopt;
    // A stored code is brought to upper case before the lookup, so "usd" finds an enabled "USD". A
    // currency that is not enabled gives way to the base, because the choice field lists only the
    // enabled ones.
    QString currency = asset ? startText(asset, "original_currency").toUpper() : m_baseCurrency;
    if (!m_enabledCurrencies.contains(currency)) currency = m_baseCurrency;
    state->currency = currency;
    // Falls through three sources: the asset's own method, that of the first offered category, and
    // STRAIGHT_LINE. A new asset has no method of its own and therefore starts at the second.
    QString method = startText(asset, "depreciation_method");
    if (method.isEmpty())
        method = lenient::toString(offered.first().value(QStringLiteral("depreciation_method")));
    if (method.isEmpty()) method = QStringLiteral("STRAIGHT_LINE");
    const QString condition = startText(asset, "condition", QStringLiteral("GOOD"));
    // A missing or unreadable acquisition date becomes today. The available date below falls back
    // to the acquisition date, so a defaulted pair is equal and passes the check that availability
    // does not come first.
    state->acquisition = asset ? fa::date(asset->value(QStringLiteral("acquisition_date")))
                                     .value_or(QDate::currentDate())
                               : QDate::currentDate();
    state->available = asset ? fa::date(asset->value(QStringLiteral("available_for_use_date")))
                                   .value_or(state->acquisition)
                             : state->acquisition;
    state->warranty =
        asset ? fa::date(asset->value(QStringLiteral("warranty_expiry_date"))) : std::nullopt;
    state->trackWarranty = state->warranty.has_value();
    state->existingUrl = asset ? fa::imageUrl(*asset).value_or(QString()) : QString();

    // Fixed at opening and used for titles and messages that describe what the user set out to do.
    // Code that must notice a create turning into an edit reads state->asset instead.
    const bool isNew = !asset;
    auto *dialog = new ui::FormDialog(
        this, QStringLiteral("assetFormDialog"),
        isNew ? QStringLiteral("Register Fixed Asset") : QStringLiteral("Edit Asset Details"), 760);
    QVBoxLayout *body = dialog->body();
    if (isNew)
        body->addWidget(ui::formInfo(QStringLiteral("account_balance"),
                                     QStringLiteral("Manual registration posts the acquisition to "
                                                    "the category asset account and credits the "
                                                    "category cash/opening-balance account.")));
    body->addWidget(ui::formSectionLabel(QStringLiteral("Asset Identification")));
    auto *picture = new PictureBlock;
    body->addWidget(picture);
    auto *name = ui::field(QStringLiteral("assetName"), QStringLiteral("Asset name"),
                           startText(asset, "name"), 1, QStringLiteral("Enter an asset name."));
    body->addWidget(name);
    auto *description = ui::field(QStringLiteral("assetDescription"), QStringLiteral("Description"),
                                  startText(asset, "description"), 2);
    body->addWidget(description);
    auto *serial = ui::field(QStringLiteral("assetSerial"), QStringLiteral("Serial number"),
                             startText(asset, "serial_number"));
    auto *barcode = ui::field(QStringLiteral("assetBarcode"), QStringLiteral("Barcode / asset tag"),
                              startText(asset, "barcode"));
    body->addWidget(ui::twoFields(serial, barcode));
    body->addWidget(ui::formSectionLabel(QStringLiteral("Classification and Assignment")));
    auto *categoryField = ui::lookup(QStringLiteral("assetCategory"), QStringLiteral("Category"),
                                     state->categoryId, offered);
    auto *branchField =
        ui::lookup(QStringLiteral("assetBranch"), QStringLiteral("Branch"), branchId, m_branches);
    body->addWidget(ui::twoFields(categoryField, branchField));
    auto *location = ui::field(QStringLiteral("assetLocation"), QStringLiteral("Location"),
                               startText(asset, "location"));
    auto *custodianField = ui::lookup(QStringLiteral("assetCustodian"), QStringLiteral("Custodian"),
                                      custodianId, m_custodians, true);
    body->addWidget(ui::twoFields(location, custodianField));
    auto *conditionField =
        new ui::ChoiceField(QStringLiteral("assetCondition"), QStringLiteral("Condition"),
                            {{QStringLiteral("Good"), QStringLiteral("GOOD")},
                             {QStringLiteral("Fair"), QStringLiteral("FAIR")},
                             {QStringLiteral("Damaged"), QStringLiteral("DAMAGED")},
                             {QStringLiteral("Missing"), QStringLiteral("MISSING")}},
                            condition);
    auto *methodField =
        new ui::ChoiceField(QStringLiteral("assetMethod"), QStringLiteral("Depreciation method"),
                            {{QStringLiteral("Straight line"), QStringLiteral("STRAIGHT_LINE")},
                             {QStringLiteral("Not depreciated"), QStringLiteral("NONE")}},
                            method);
    body->addWidget(ui::twoFields(conditionField, methodField));

    ui::ChoiceField *currencyField = nullptr;
    TilloraTextField *originalCost = nullptr;
    TilloraTextField *fxRate = nullptr;
    TilloraTextField *acquisitionCost = nullptr;
    TilloraDateField *acquisitionDate = nullptr;
    TilloraDateField *availableDate = nullptr;
    QFrame *lockedNote = nullptr;
    // The acquisition fields sit in one parent widget so that refresh can hide them together for
    // an edit. They are still built and filled then, which lets the other lambdas use their
    // pointers in both modes.
    QWidget *acquisitionBlock = new QWidget;
    auto *acquisitionColumn = new QVBoxLayout(acquisitionBlock);
    acquisitionColumn->setContentsMargins(0, 0, 0, 0);
    acquisitionColumn->setSpacing(8);
    {
        acquisitionColumn->addWidget(ui::formSectionLabel(QStringLiteral("Acquisition Value")));
        QList<ui::ChoiceField::Entry> codes;
        for (const QString &code : m_enabledCurrencies)
            codes.push_back({code, code});
        currencyField = new ui::ChoiceField(QStringLiteral("assetCurrency"),
                                            QStringLiteral("Original currency"), codes, currency);
        // The original cost starts from the stored original cost and, where that is missing, from
        // the acquisition cost.
        originalCost =
            ui::field(QStringLiteral("assetOriginalCost"), QStringLiteral("Original cost"),
                      startText(asset, "original_cost", startText(asset, "acquisition_cost")), 1,
                      QStringLiteral("Enter the original cost."));
        acquisitionColumn->addWidget(ui::twoFields(currencyField, originalCost));
        // A new asset starts in the base currency, where one unit costs one unit, hence the start
        // value of 1.
        fxRate = ui::field(QStringLiteral("assetFxRate"), rateLabel(currency, m_baseCurrency),
                           isNew ? QStringLiteral("1") : startText(asset, "fx_rate_used"));
        acquisitionCost = ui::field(
            QStringLiteral("assetAcquisitionCost"), withBase(QStringLiteral("Acquisition cost")),
            startText(asset, "acquisition_cost"), 1, QStringLiteral("Enter the acquisition cost."));
        acquisitionColumn->addWidget(ui::twoFields(fxRate, acquisitionCost));
        acquisitionDate = new TilloraDateField(QStringLiteral("Acquisition date"),
                                               QStringLiteral("Select date"), state->acquisition);
        acquisitionDate->setObjectName(QStringLiteral("assetAcquisitionDate"));
        availableDate = new TilloraDateField(QStringLiteral("Available for use"),
                                             QStringLiteral("Select date"), state->available);
        availableDate->setObjectName(QStringLiteral("assetAvailableDate"));
        acquisitionColumn->addWidget(ui::twoFields(acquisitionDate, availableDate));
        // The acquisition values are asked only of a new asset: an edit never sends them, so a
        // stored asset that lacks them still saves.
        for (const std::pair<TilloraTextField *, QString> &required :
             {std::pair<TilloraTextField *, QString>{originalCost,
                                                     QStringLiteral("Enter the original cost.")},
              std::pair<TilloraTextField *, QString>{
                  acquisitionCost, QStringLiteral("Enter the acquisition cost.")}}) {
            // The message is copied into a local and captured by value, since the pair it comes
            // from belongs to a list that lives only as long as this loop.
            const QString text = required.second;
            required.first->setValidator([state, text](const QString &t) -> std::optional<QString> {
                // state->asset is read when the validator runs, not when it is set. After a create
                // whose picture failed, the same validators let the now hidden cost fields pass.
                if (state->asset || !t.trimmed().isEmpty()) return std::nullopt;
                return text;
            });
        }
    }
    body->addWidget(acquisitionBlock);
    lockedNote = ui::formInfo(QStringLiteral("lock"),
                              QStringLiteral("Posted acquisition cost, original currency and "
                                             "acquisition date are locked. Use impairment or "
                                             "disposal for accounting changes."));
    body->addWidget(lockedNote);
    body->addWidget(ui::formSectionLabel(QStringLiteral("Depreciation and Warranty")));
    auto *residual =
        ui::field(QStringLiteral("assetResidual"), withBase(QStringLiteral("Residual value")),
                  startText(asset, "residual_value", QStringLiteral("0")));
    auto *life =
        ui::field(QStringLiteral("assetUsefulLife"), QStringLiteral("Useful life (months)"),
                  startText(asset, "useful_life_months", QStringLiteral("60")));
    // Only blank text is refused here, and only for the straight-line method as chosen at that
    // moment. Text that is no number, or a number below 1, is caught by the later check.
    life->setValidator([methodField](const QString &t) -> std::optional<QString> {
        if (methodField->value().toString() == QStringLiteral("STRAIGHT_LINE") &&
            t.trimmed().isEmpty())
            return QStringLiteral("Enter the useful life.");
        return std::nullopt;
    });
    body->addWidget(ui::twoFields(residual, life));
    auto *warrantyRow = new QWidget;
    auto *warrantyLine = new QHBoxLayout(warrantyRow);
    warrantyLine->setContentsMargins(0, 4, 0, 0);
    warrantyLine->addWidget(ui::label(QStringLiteral("Track warranty expiry"), 13, 600), 1);
    auto *warrantySwitch = new TilloraSwitch(state->trackWarranty);
    warrantySwitch->setObjectName(QStringLiteral("assetTrackWarranty"));
    warrantyLine->addWidget(warrantySwitch);
    body->addWidget(warrantyRow);
    auto *warrantyDate =
        new TilloraDateField(QStringLiteral("Warranty expiry date"), QStringLiteral("Select date"),
                             state->warranty.value_or(QDate::currentDate()));
    warrantyDate->setObjectName(QStringLiteral("assetWarrantyDate"));
    body->addWidget(warrantyDate);
    // An empty holder whose single note is replaced by refresh whenever the available date could
    // have changed its wording.
    auto *statusNote = new QWidget;
    auto *statusNoteColumn = new QVBoxLayout(statusNote);
    statusNoteColumn->setContentsMargins(0, 0, 0, 0);
    body->addWidget(statusNote);
    body->addStretch(1);

    // Reactions.
    auto refresh = [=, this] {
        // The one place that derives what is shown from the state. Handlers change the state first
        // and call this afterwards; it can run any number of times, since it sets everything
        // outright and adds nothing to what was there.
        const bool editing = state->asset.has_value();
        acquisitionBlock->setVisible(!editing);
        lockedNote->setVisible(editing);
        const bool base = state->currency == m_baseCurrency;
        // For the base currency the rate is fixed at 1, so the field is locked; picking another
        // currency unlocks it.
        fxRate->setReadOnly(base);
        warrantyDate->setVisible(state->trackWarranty);
        const bool hasPicture =
            !state->pickedBytes.isEmpty() || !state->existingUrl.trimmed().isEmpty();
        picture->preview->setContent(name->text(), state->pickedBytes, state->existingUrl);
        // A picked file shows its name. A picture without a name, such as one already stored,
        // shows the general text, and with neither bytes nor a URL the line says that none is
        // selected.
        picture->status->setText(!state->pickedName.isEmpty() ? state->pickedName
                                 : hasPicture                 ? QStringLiteral("Image selected")
                                              : QStringLiteral("No image selected"));
        picture->remove->setVisible(hasPicture);
        while (QLayoutItem *item = statusNoteColumn->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        // Only a date after today counts as pending; an asset available from today on gets the
        // active note.
        const bool pending = state->available > QDate::currentDate();
        QFrame *note = pending ? ui::formInfo(QStringLiteral("schedule"),
                                              QStringLiteral("The asset will be Pending until the "
                                                             "available-for-use date."))
                               : ui::formInfo(QStringLiteral("check"),
                                              QStringLiteral("The asset will be Active when "
                                                             "registration is saved."));
        note->setObjectName(QStringLiteral("assetStatusNote"));
        statusNoteColumn->addWidget(note);
    };
    // The preview is given the name too, so typing has to reach it. Using the dialog as the
    // context object ends this connection when the dialog is destroyed, and with it the use of the
    // captured field pointers.
    connect(name, &TilloraTextField::changed, dialog, [refresh](const QString &) { refresh(); });
    connect(categoryField, &ui::ChoiceField::picked, dialog, [=](const QJsonValue &value) {
        // An empty pick is ignored and the previous category stays in force, because the payload
        // and the threshold check depend on one.
        if (value.isNull() || value.isUndefined()) return;
        state->categoryId = fa::asInt(value);
        const QJsonObject row = state->selectedCategory();
        const QString m = lenient::toString(row.value(QStringLiteral("depreciation_method")));
        // Picking a category overwrites method and useful life with its defaults, even if the user
        // had typed others. A default that is missing leaves the field as it is.
        if (!m.isEmpty()) methodField->setValue(m);
        const QJsonValue months = row.value(QStringLiteral("useful_life_months"));
        if (!months.isUndefined() && !months.isNull()) life->setText(lenient::textForm(months));
        if (!state->asset && acquisitionCost) {
            // Suggests the residual value as a share of the cost: 10000 at 5 percent gives
            // "500.00". This happens only before the asset exists, and a cost or percentage that
            // is not above zero leaves the field alone.
            const Decimal cost = fa::numberOfText(acquisitionCost->text());
            const Decimal percent = fa::number(row.value(QStringLiteral("residual_value_percent")));
            if (cost.isPositive() && percent.isPositive())
                residual->setText((cost * percent / Decimal::fromInt(100)).fixed(2));
        }
    });
    // In another currency the acquisition cost is the original cost in the base: divided by
    // the rate (that currency's units per base unit), to the base's places.
    auto costInBase = [=, this] {
        if (state->currency == m_baseCurrency) return;
        const Decimal cost = fa::numberOfText(originalCost->text());
        const Decimal rate = fa::numberOfText(fxRate->text());
        // Without a cost and a rate above zero there is nothing to convert, and a rate of zero
        // could not divide, so the acquisition cost keeps its text. Otherwise 100 at a rate of
        // 0.008 gives 12500, written as "12500.00" for a base with two places.
        if (!cost.isPositive() || !rate.isPositive()) return;
        acquisitionCost->setText(Decimal::convert(cost, rate, Decimal::RateDirection::Divide)
                                     .fixed(TilloraCurrencies::decimalPlacesFor(m_baseCurrency)));
    };
    connect(currencyField, &ui::ChoiceField::picked, dialog, [=, this](const QJsonValue &value) {
        state->currency = value.isString() ? value.toString() : m_baseCurrency;
        // Each pick gets its own number, which the rate request below captures. Choosing USD and
        // then EUR makes these 1 and 2, so a late USD answer still carrying 1 no longer matches
        // and is dropped.
        const int pick = ++state->ratePick;
        state->rateTyped = false;
        fxRate->setLabel(rateLabel(state->currency, m_baseCurrency));
        if (state->currency == m_baseCurrency) {
            fxRate->setText(QStringLiteral("1"));
            // Back in the base currency both costs are normally the same, but a cost already
            // entered or converted is kept; only a blank one is filled in.
            if (acquisitionCost->text().trimmed().isEmpty())
                acquisitionCost->setText(originalCost->text());
        } else {
            // The rate of the base is no rate of this one: the known rate comes in its place.
            fxRate->setText(QString());
            askRate(dialog, m_baseCurrency, state->currency, [=](Decimal rate) {
                // Two conditions must hold when the reply arrives: no later pick, and no rate
                // typed by hand meanwhile. Then the rate is filled in and the acquisition cost is
                // computed from it.
                if (pick != state->ratePick || state->rateTyped) return;
                fxRate->setText(rate.toText());
                costInBase();
            });
        }
        refresh();
    });
    connect(originalCost, &TilloraTextField::changed, dialog, [=, this](const QString &text) {
        // In the base currency the acquisition cost follows the original cost as typed, including
        // an emptied field; in any other it goes through the conversion.
        if (state->currency == m_baseCurrency)
            acquisitionCost->setText(text);
        else
            costInBase();
    });
    connect(fxRate, &TilloraTextField::changed, dialog, [=](const QString &) {
        // Marks the rate as the user's own before converting, so that the answer to a request
        // still under way does not overwrite it.
        state->rateTyped = true;
        costInBase();
    });
    // No refresh is needed here, since nothing it shows depends on the acquisition date; the
    // available date below does decide the status note.
    connect(acquisitionDate, &TilloraDateField::dateChanged, dialog,
            [=](const QDate &d) { state->acquisition = d; });
    connect(availableDate, &TilloraDateField::dateChanged, dialog, [=](const QDate &d) {
        state->available = d;
        refresh();
    });
    connect(warrantySwitch, &QAbstractButton::toggled, dialog, [=](bool on) {
        state->trackWarranty = on;
        // Switching on without a date takes today, so a tracked warranty has a date to send even
        // if the user never opens the date field. Switching off keeps the date in the state, and
        // the payload then sends null.
        if (on && !state->warranty) {
            state->warranty = QDate::currentDate();
            warrantyDate->setValue(state->warranty);
        }
        refresh();
    });
    connect(warrantyDate, &TilloraDateField::dateChanged, dialog,
            [=](const QDate &d) { state->warranty = d; });
    picture->choose->setOnPressed([=] {
        QPointer<ui::FormDialog> d(dialog);
        // The picker runs in a captureless coroutine that receives copies of all it needs,
        // including refresh, because its frame has to outlast this press handler. Dialog and page
        // are tested before refresh, which uses the widgets of the one and members of the other.
        [](QPointer<ui::FormDialog> d, QPointer<FixedAssetsPage> self,
           std::shared_ptr<AssetFormState> state, std::function<void()> refresh) -> QCoro::Task<> {
            QCoro::Task<std::optional<PickedFile>> picking = pickFile(d, true);
            const std::optional<PickedFile> file = co_await std::move(picking);
            if (!d || !self || !file) co_return;
            if (file->bytes.isEmpty()) {
                self->message(QStringLiteral("The selected image could not be read."),
                              TilloraMessageType::error);
                co_return;
            }
            state->pickedBytes = file->bytes;
            state->pickedName = file->name;
            // A new pick cancels an earlier removal, as otherwise both intentions would stand at
            // once.
            state->removePicture = false;
            refresh();
        }(d, self, state, refresh);
    });
    picture->remove->setOnPressed([=] {
        // Both sources of a picture are cleared, so the preview empties at once; the stored
        // picture itself is deleted only when the form is saved.
        state->pickedBytes.clear();
        state->pickedName.clear();
        state->existingUrl.clear();
        state->removePicture = true;
        refresh();
    });
    // The first run brings the freshly built widgets in line with the state, hiding either the
    // acquisition fields or the locked note.
    refresh();

    auto payload = [=]() {
        // Collects the request body from fields and state at the moment of the call. Ids are
        // written as doubles, the number type of Qt's JSON values, which hold whole numbers
        // exactly up to 2^53.
        QJsonObject out;
        out.insert(QStringLiteral("name"), name->text().trimmed());
        out.insert(QStringLiteral("description"), description->text().trimmed());
        out.insert(QStringLiteral("category"), QJsonValue(double(state->categoryId.value_or(0))));
        out.insert(QStringLiteral("branch"),
                   QJsonValue(double(branchField->id().value_or(fa::asInt(branchField->value())))));
        out.insert(QStringLiteral("serial_number"), serial->text().trimmed());
        out.insert(QStringLiteral("barcode"), barcode->text().trimmed());
        out.insert(QStringLiteral("location"), location->text().trimmed());
        const std::optional<qint64> custodian = custodianField->id();
        // A null is sent on purpose when no custodian is chosen, so that the key is present in the
        // request and differs from an id left out.
        out.insert(QStringLiteral("custodian"),
                   custodian ? QJsonValue(double(*custodian)) : QJsonValue(QJsonValue::Null));
        out.insert(QStringLiteral("residual_value"),
                   fa::numberOfText(residual->text()).toJsonNumber(baseDecimals()));
        // With the straight-line method an unreadable life has been refused before this point.
        // With NONE it passes the checks, and blank text goes out as 60.
        out.insert(QStringLiteral("useful_life_months"), wholeOr(life->text(), 60));
        out.insert(QStringLiteral("depreciation_method"), methodField->value());
        out.insert(QStringLiteral("condition"), conditionField->value());
        out.insert(QStringLiteral("warranty_expiry_date"),
                   state->trackWarranty && state->warranty
                       ? QJsonValue(fa::dateText(*state->warranty))
                       : QJsonValue(QJsonValue::Null));
        out.insert(QStringLiteral("available_for_use_date"), fa::dateText(state->available));
        // The acquisition values are added only while no asset exists. The available date above is
        // sent in both modes.
        if (!state->asset) {
            out.insert(QStringLiteral("acquisition_date"), fa::dateText(state->acquisition));
            out.insert(QStringLiteral("original_currency"), state->currency);
            // Each amount is written to the decimal places of its own currency: the original cost
            // to those of the picked one, the acquisition cost further down to those of the base.
            out.insert(QStringLiteral("original_cost"),
                       fa::numberOfText(originalCost->text())
                           .toJsonNumber(TilloraCurrencies::decimalPlacesFor(state->currency)));
            // The rate as it was given: every digit of it is kept.
            out.insert(QStringLiteral("fx_rate_used"),
                       fa::numberOfText(fxRate->text()).toJsonNumber(12));
            out.insert(QStringLiteral("acquisition_cost"),
                       fa::numberOfText(acquisitionCost->text()).toJsonNumber(baseDecimals()));
        }
        return out;
    };

    // The checks after the field checks; the first failing one's message, or none.
    auto check = [=, this]() -> std::optional<QString> {
        // In edit mode the cost fields are hidden and not consulted; the residual value is then
        // compared with the stored acquisition cost. The checks run in a fixed order and stop at
        // the first that fails, so the user sees one message at a time.
        const bool editing = state->asset.has_value();
        const Decimal cost = editing ? Decimal() : fa::numberOfText(acquisitionCost->text());
        const QJsonValue stored =
            editing ? state->asset->value(QStringLiteral("acquisition_cost")) : QJsonValue();
        // An asset whose stored cost is missing is not compared against it: the server holds
        // the cost and checks the residual value itself.
        const bool knownCost = !editing || !(stored.isUndefined() || stored.isNull() ||
                                             lenient::textForm(stored).trimmed().isEmpty());
        const Decimal reference = editing ? fa::number(stored) : cost;
        const Decimal threshold =
            fa::number(state->selectedCategory().value(QStringLiteral("capitalization_threshold")));
        if (!editing) {
            if (!cost.isPositive())
                return QStringLiteral("Acquisition cost must be greater than zero.");
            // A cost equal to the threshold passes: with a threshold of 500, 499.99 is refused and
            // 500 is accepted. An edit is not held to the threshold.
            if (cost < threshold)
                return QStringLiteral(
                    "The asset cost is below the category capitalization threshold.");
            if (!fa::numberOfText(originalCost->text()).isPositive())
                return QStringLiteral("Original cost must be greater than zero.");
            if (state->currency != m_baseCurrency && !fa::numberOfText(fxRate->text()).isPositive())
                return QStringLiteral("FX rate must be greater than zero.");
        }
        // A residual value equal to the cost is allowed; only one above it is refused.
        if (knownCost && fa::numberOfText(residual->text()) > reference)
            return QStringLiteral("Residual value cannot exceed acquisition cost.");
        // The fallback of 0 turns unreadable text into a value below 1, so "abc" is refused just
        // like "0".
        if (methodField->value().toString() == QStringLiteral("STRAIGHT_LINE") &&
            wholeOr(life->text(), 0) < 1)
            return QStringLiteral("Useful life must be greater than zero.");
        // The same day for both dates is accepted. This also runs for an edit, against the stored
        // acquisition date held in the state.
        if (state->available < state->acquisition)
            return QStringLiteral("Available-for-use date cannot be before acquisition date.");
        return std::nullopt;
    };

    dialog->addAction(QStringLiteral("assetFormCancel"), QStringLiteral("Cancel"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    TilloraButton *save =
        dialog->addAction(QStringLiteral("assetFormSave"),
                          isNew ? QStringLiteral("Create Asset") : QStringLiteral("Save Changes"),
                          TilloraButtonVariant::primary, QStringLiteral("save"), {});
    // Set after the button exists because the handler captures it. The order matters: field checks
    // mark blank inputs first, then the base currency must be known, and only then do the checks
    // on amounts run.
    save->setOnPressed([=] {
        if (!validateTilloraFields(dialog->bodyWidget())) return;
        if (self->refuseWithoutBase()) return;
        if (const std::optional<QString> problem = check()) {
            self->message(*problem, TilloraMessageType::warning);
            return;
        }
        // The body is taken once, before the request starts, so typing during the save does not
        // alter what is sent or what the read-back compares with.
        const QJsonObject body = payload();
        // This coroutine reads its captures after each suspension, so the callable must live until
        // the task is done. The results show how far it got: false wherever a step failed or the
        // page is gone, true only at the end.
        dialog->submit(save, [=]() -> QCoro::Task<bool> {
            if (!self) co_return false;
            // Read from the state and not from isNew: after a create whose picture failed, the
            // next press takes the update branch.
            const bool creating = !state->asset;
            QJsonObject savedAsset;
            try {
                if (creating) {
                    // The API object is copied so that the two lambdas below can send and read
                    // without going through the page, which may be destroyed while they run.
                    const FixedAssetsApi api = self->m_api;
                    const QString typedName = body.value(QStringLiteral("name")).toString();
                    const auto idsOf = [](const QList<QJsonObject> &rows) {
                        QSet<qint64> ids;
                        for (const QJsonObject &row : rows)
                            ids.insert(fa::asInt(row.value(QStringLiteral("id"))));
                        return ids;
                    };
                    // The ids are read only before a first try. When an earlier try is still
                    // unsure, the old snapshot must stay, because a new one could already contain
                    // the asset made by the lost create and so hide it from the read-back.
                    if (!state->createUnsure) {
                        state->knownBefore.reset();
                        try {
                            QCoro::Task<QList<QJsonObject>> reading =
                                api.assets(typedName, QString());
                            const QList<QJsonObject> rows = co_await std::move(reading);
                            if (!self) co_return false;
                            state->knownBefore = idsOf(rows);
                        } catch (...) {
                            // A failed snapshot does not block the create. knownBefore just stays
                            // empty, which the read-back below treats as a reason to give up.
                            if (!self) co_return false;
                        }
                    }
                    const std::optional<QSet<qint64>> before = state->knownBefore;
                    QCoro::Task<create_once::Result> sending = create_once::retry(
                        state->createUnsure, [api, body] { return api.createAsset(body); },
                        [api, body, before,
                         typedName]() -> QCoro::Task<std::optional<QJsonObject>> {
                            // Without the earlier ids a matching row could be an older asset of
                            // the same kind, so this throws instead of reporting a match or an
                            // absence that it cannot prove.
                            if (!before)
                                throw UserFacingError(
                                    QStringLiteral("The assets could not be read."));
                            QCoro::Task<QList<QJsonObject>> reading =
                                api.assets(typedName, QString());
                            const QList<QJsonObject> rows = co_await std::move(reading);
                            // A row counts as the one made here only if it is new and holds the
                            // sent values. With ids 3 and 8 known before, a row 11 with the same
                            // content is taken, while an identical row 8 is passed over.
                            for (const QJsonObject &row : rows)
                                if (!before->contains(fa::asInt(row.value(QStringLiteral("id")))) &&
                                    FixedAssetsPage::holdsAssetBody(row, body))
                                    co_return row;
                            co_return std::nullopt;
                        });
                    const create_once::Result created = co_await std::move(sending);
                    if (!self) co_return false;
                    // Stored before the result is judged, so that a failed save leaves the right
                    // mark for the next press, whether to look first or to send straight away.
                    state->createUnsure = create_once::lookFirstNext(created.outcome);
                    // A definite failure shows the error itself; the other outcomes without a
                    // record get the text for a lost answer, since the asset may exist after all.
                    if (!created.saved()) {
                        self->message(created.outcome == create_once::Outcome::Failed
                                          ? failureText(QStringLiteral("Unable to save asset: "),
                                                        created.error)
                                          : create_once::lostAnswerText(created.outcome),
                                      TilloraMessageType::error);
                        co_return false;
                    }
                    savedAsset = created.record;
                } else {
                    const qint64 id = fa::asInt(state->asset->value(QStringLiteral("id")));
                    // An update carries the id of an existing asset, so it needs none of the
                    // snapshot and read-back used for a create.
                    QCoro::Task<QJsonObject> call = self->m_api.updateAsset(id, body);
                    savedAsset = co_await std::move(call);
                }
            } catch (...) {
                if (self)
                    self->message(failureText(QStringLiteral("Unable to save asset: "),
                                              std::current_exception()),
                                  TilloraMessageType::error);
                co_return false;
            }
            if (!self) co_return false;
            // From here on the asset exists: a retry edits it and never makes a second one.
            QJsonObject edited = savedAsset;
            // If the reply to an update lacks the id, the known one is carried over, because the
            // picture step and the next save depend on it.
            if (edited.value(QStringLiteral("id")).isUndefined() && state->asset)
                edited.insert(QStringLiteral("id"), state->asset->value(QStringLiteral("id")));
            // A reply without the cost is completed from the sent body after a create, so a later
            // check of the residual value has something to compare with. After an update the body
            // has no such key, and inserting an undefined value leaves the key absent, which the
            // check reads as cost unknown.
            if (!edited.contains(QStringLiteral("acquisition_cost")))
                edited.insert(QStringLiteral("acquisition_cost"),
                              body.value(QStringLiteral("acquisition_cost")));
            state->asset = edited;
            // The dialog stays open during the picture step, so button and fields change to edit
            // mode now. If that step fails, the user already sees the locked acquisition values.
            if (creating) {
                save->setLabel(QStringLiteral("Save Changes"));
                refresh();
            }
            const qint64 id = fa::asInt(edited.value(QStringLiteral("id")));
            try {
                // The picture has its own try block because the asset is already saved by then,
                // and an error here needs a message that says so. With neither a new picture nor a
                // removal nothing is sent.
                if (!state->pickedBytes.isEmpty()) {
                    const QString file = state->pickedName.isEmpty()
                                             ? QStringLiteral("fixed_asset.jpg")
                                             : state->pickedName;
                    QCoro::Task<QJsonObject> upload =
                        self->m_api.uploadAssetImage(id, state->pickedBytes, file);
                    savedAsset = co_await std::move(upload);
                } else if (state->removePicture) {
                    QCoro::Task<QJsonObject> removing = self->m_api.deleteAssetImage(id);
                    savedAsset = co_await std::move(removing);
                }
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                if (!self) co_return false;
                self->message(failureText(creating ? QStringLiteral("Asset registered, but its "
                                                                    "picture could not be saved: ")
                                                   : QStringLiteral("Asset details updated, but "
                                                                    "the picture could not be "
                                                                    "saved: "),
                                          error),
                              TilloraMessageType::error);
                // A reload after a failed picture lets the page take in the new asset even if the
                // user now cancels the form. Its task is not awaited, so the form is usable again
                // without waiting for it.
                if (creating) self->loadAll();
                co_return false;
            }
            if (!self) co_return false;
            // The picture calls replace savedAsset with their own reply, which may come without an
            // id. It is put back because the details are looked up by it after closing.
            if (!savedAsset.contains(QStringLiteral("id")))
                savedAsset.insert(QStringLiteral("id"), QJsonValue(double(id)));
            // The result is handed over through the shared state, as the outer coroutine sees only
            // that the dialog has closed.
            state->saved = true;
            state->savedAsset = savedAsset;
            co_return true;
        });
    });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    // Cancelling ends here without a message, and so does closing after a failed picture step,
    // since saved was not set then.
    if (!self || !state->saved) co_return;
    message(isNew ? QStringLiteral("Asset registered successfully.")
                  : QStringLiteral("Asset details updated."),
            TilloraMessageType::success);
    // The reload is awaited before the lookup, so that findAsset can work on fresh rows; the saved
    // record is passed along with the id. The page is tested again in between, because it may go
    // away during the reload.
    QCoro::Task<> reloading = loadAll();
    co_await std::move(reloading);
    if (!self) co_return;
    const qint64 id = fa::asInt(state->savedAsset.value(QStringLiteral("id")));
    QCoro::Task<> details = openAssetDetails(findAsset(id, state->savedAsset));
    co_await std::move(details);
}

} // namespace mirvanto
