/*
 * Builds the form for one cash bucket, fills it from the bucket being edited, and sends the result
 * to the server. The chosen preset and the name are kept in step from both sides: a chip writes
 * the name, and typing a name picks the chip. Saving goes through the name check, then body(),
 * then a create or an update call, and the dialog closes as accepted once that call succeeds.
 * After a failure the form stays open with its values.
 */
#include "features/admin/daily_cash/bucket_dialog.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/bucket_brand_mark.h"
#include "features/admin/daily_cash/bucket_preset.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/daily_cash_ui.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_tap_frame.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    // The colour is given as a function so that it can be read again when the theme changes; a
    // finished string would keep the old colour.
    module_kit::themedSheet(l, [] {
        return QStringLiteral("color: %1;").arg(module_kit::muted().name(QColor::HexArgb));
    });
    return l;
}

// A preset choice: its mark and short name; a click applies it.
class PresetChip : public TilloraTapFrame
{
public:
    PresetChip(const BucketPreset &preset, std::function<void()> onTap, QWidget *parent)
        : TilloraTapFrame(std::move(onTap), parent)
    {
        // The name carries the preset's key: refreshChips finds the chosen chip by it, and the
        // sheet in setSelected addresses the chip by it.
        setObjectName(QStringLiteral("bucketChip_") + preset.key);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 4, 8, 4);
        row->setSpacing(6);
        row->addWidget(new BucketBrandMark(preset, 24, this));
        auto *name = new QLabel(preset.shortName, this);
        module_kit::themedSheet(name, [] {
            return QStringLiteral("border: none; background: transparent; color: %1;")
                .arg(module_kit::text().name());
        });
        row->addWidget(name);
        setSelected(false);
    }
    // The lambda holds the state by value, so a change of state needs a new sheet. The selector
    // names the chip because a QLabel is a QFrame too, and a bare QFrame rule would also reach the
    // label inside.
    void setSelected(bool selected)
    {
        setProperty("selected", selected);
        module_kit::themedSheet(this, [this, selected] {
            // The chosen chip takes the brand's primary, whatever palette the user chose.
            const QColor border = selected ? kPrimary : daily_cash_ui::chipBorder();
            return QStringLiteral("QFrame#%1 { border: %2px solid %3; border-radius: 8px; }")
                .arg(objectName(), selected ? QStringLiteral("1.5") : QStringLiteral("1"),
                     border.name());
        });
    }
};

} // namespace

BucketDialog::BucketDialog(QWidget *context, const QList<QJsonObject> &accounts,
                           std::optional<QJsonObject> bucket, const QStringList &currencies)
    : TilloraDialogShell(context)
    , m_accounts(accounts)
    , m_bucket(std::move(bucket))
    , m_currenciesKnown(!currencies.isEmpty())
{
    setObjectName(QStringLiteral("bucketDialog"));
    // Leaves 40 px of the window free in each direction: a window 400 px wide gives a card of at
    // most 360, a wide one gives 420.
    setMaximumCardSize(
        [](const QSize &w) { return QSize(qMin(420, w.width() - 40), w.height() - 40); });
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(20, 18, 20, 16);
    auto *title =
        new QLabel(m_bucket ? QStringLiteral("Edit Bucket") : QStringLiteral("New Bucket"), card());
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    outer->addWidget(title);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(caption(QStringLiteral("Company"), content));
    auto *chipBox = new QFrame(content);
    chipBox->setObjectName(QStringLiteral("bucketChipBox"));
    module_kit::styleBox(chipBox, 10, Qt::transparent, {});
    auto *chips = new TilloraFlowLayout(chipBox, 6);
    chips->setContentsMargins(8, 8, 8, 8);
    for (const BucketPreset &p : BucketPreset::all()) {
        // The tap comes long after this loop has ended, so the lambda holds its own copy of the
        // key.
        const QString key = p.key;
        auto *chip = new PresetChip(
            p, [this, key] { applyPreset(key); }, chipBox);
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chipBox);

    column->addWidget(caption(QStringLiteral("Name"), content));
    m_name = new QLineEdit(content);
    m_name->setObjectName(QStringLiteral("bucketName"));
    styleTilloraInput(m_name);
    column->addWidget(m_name);
    m_nameError = new QLabel(QStringLiteral("Required"), content);
    m_nameError->setObjectName(QStringLiteral("bucketNameError"));
    module_kit::themedSheet(
        m_nameError, [] { return QStringLiteral("color: %1;").arg(theme_role::danger().name()); });
    m_nameError->hide();
    column->addWidget(m_nameError);

    column->addWidget(caption(QStringLiteral("Currency"), content));
    m_currency = new QComboBox(content);
    m_currency->setObjectName(QStringLiteral("bucketCurrency"));
    QStringList offered;
    // Trims, upper-cases and drops repeats, so " usd" and "USD" make one entry. The order of first
    // sight is kept, which makes the first code the one a new bucket starts with.
    const auto offer = [&offered](const QString &code) {
        const QString c = code.trimmed().toUpper();
        if (!c.isEmpty() && !offered.contains(c)) offered.append(c);
    };
    for (const QString &code : currencies)
        offer(code);
    // The accounts' currencies stand in when the caller gave none; a known list is not widened by
    // them.
    if (!m_currenciesKnown)
        for (const QJsonObject &a : m_accounts)
            offer(lenient::toString(a.value(QStringLiteral("currency"))));
    m_currency->addItems(offered);
    styleTilloraInput(m_currency);
    column->addWidget(m_currency);

    column->addWidget(caption(QStringLiteral("Linked Account"), content));
    m_account = new QComboBox(content);
    m_account->setObjectName(QStringLiteral("bucketAccount"));
    // This entry carries an invalid QVariant, which body() turns into a JSON null; the accounts
    // below carry their id.
    m_account->addItem(QStringLiteral("— None —"), QVariant());
    for (const QJsonObject &a : m_accounts)
        m_account->addItem(
            lenient::toString(a.value(QStringLiteral("name"))) + QStringLiteral(" (") +
                lenient::toString(a.value(QStringLiteral("currency"))) + QLatin1Char(')'),
            QVariant::fromValue(lenient::idOf(a.value(QStringLiteral("id"))).value_or(0)));
    styleTilloraInput(m_account);
    column->addWidget(m_account);

    column->addWidget(caption(QStringLiteral("Account Number (optional)"), content));
    m_number = new QLineEdit(content);
    m_number->setObjectName(QStringLiteral("bucketAccountNumber"));
    styleTilloraInput(m_number);
    column->addWidget(m_number);

    auto *activeRow = new QHBoxLayout;
    activeRow->addWidget(caption(QStringLiteral("Active"), content));
    activeRow->addStretch(1);
    m_active = new TilloraSwitch(true, content);
    m_active->setObjectName(QStringLiteral("bucketActive"));
    activeRow->addWidget(m_active);
    column->addLayout(activeRow);
    column->addStretch(1);
    // As high as its content up to the window, on the card's colour; it scrolls only past that.
    auto *scroll = new TilloraFitScrollArea(content, card());
    scroll->setObjectName(QStringLiteral("bucketScroll"));
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::ghost, QString(),
        card());
    cancel->setObjectName(QStringLiteral("bucketCancel"));
    // save() is a coroutine: the click starts it and returns at once, and the outcome comes back
    // through the button's state, the snack bar or accept().
    m_save = new TilloraButton(
        QStringLiteral("Save"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), card());
    m_save->setObjectName(QStringLiteral("bucketSave"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    // Runs after all the fields exist. Setting the texts here does not emit textEdited, so the
    // preset is worked out from the name by hand.
    if (m_bucket) {
        const QJsonObject &b = *m_bucket;
        m_name->setText(lenient::toString(b.value(QStringLiteral("name"))));
        m_presetKey = BucketPreset::forName(m_name->text()).key;
        // The bucket's own currency stays offered, enabled or not, so an edit keeps it.
        const QString ccy =
            lenient::toString(b.value(QStringLiteral("currency_kind"))).trimmed().toUpper();
        // findText compares case by case and the entries are upper case, hence the upper-cased
        // code: a stored "usd" selects "USD" instead of adding a second entry.
        if (!ccy.isEmpty() && m_currency->findText(ccy) < 0) m_currency->addItem(ccy);
        if (!ccy.isEmpty()) m_currency->setCurrentText(ccy);
        const QJsonValue active = b.value(QStringLiteral("is_active"));
        // An explicit false alone turns the switch off; a missing, null or non-boolean value
        // counts as active, the same rule as DailyBucketsPage::isActive.
        m_active->setChecked(!(active.isBool() && !active.toBool()));
        if (const auto account = lenient::idOf(b.value(QStringLiteral("account")))) {
            const int index = m_account->findData(QVariant::fromValue(*account));
            if (index >= 0) m_account->setCurrentIndex(index);
        }
        m_number->setText(lenient::toString(b.value(QStringLiteral("account_number"))));
    } else if (m_currency->count() > 0) {
        m_currency->setCurrentIndex(0);
    }
    // textEdited comes from typing and not from setText, so the name written by applyPreset does
    // not return here to have its preset guessed again.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The blank name is tested first because forName would answer it with its fallback, and
        // the "bank" chip would light up for an empty field.
        m_presetKey = text.trimmed().isEmpty() ? QString() : BucketPreset::forName(text).key;
        m_nameError->hide();
        refreshChips();
    });
    // For a new bucket the key is still empty, so no chip is marked.
    refreshChips();
}

void BucketDialog::refreshChips()
{
    // The list holds plain QWidget pointers because PresetChip is local to this file. The cast is
    // valid as long as the constructor appends nothing but PresetChip objects.
    for (QWidget *chip : m_chips)
        static_cast<PresetChip *>(chip)->setSelected(chip->objectName() ==
                                                     QStringLiteral("bucketChip_") + m_presetKey);
}

// An unknown key leaves the form untouched. A known one replaces whatever name was typed with the
// preset's label.
void BucketDialog::applyPreset(const QString &key)
{
    const BucketPreset *p = BucketPreset::byKey(key);
    if (!p) return;
    m_presetKey = key;
    m_name->setText(p->label);
    // With a known list of just USD, tapping ZAAD (SLSH) fills in the name and leaves USD chosen.
    // With no known list, SLSH is added to the box and then selected.
    if (m_currency->findText(p->currencyKind) < 0 && !m_currenciesKnown)
        m_currency->addItem(p->currencyKind);
    if (m_currency->findText(p->currencyKind) >= 0) m_currency->setCurrentText(p->currencyKind);
    m_nameError->hide();
    refreshChips();
}

QJsonObject BucketDialog::body() const
{
    QJsonObject out;
    // The id is taken from the bucket as it was handed in and is left out for a new one.
    if (m_bucket) out.insert(QStringLiteral("id"), m_bucket->value(QStringLiteral("id")));
    out.insert(QStringLiteral("name"), m_name->text().trimmed());
    out.insert(QStringLiteral("currency_kind"), m_currency->currentText());
    out.insert(QStringLiteral("is_active"), m_active->isChecked());
    const QVariant account = m_account->currentData();
    // "None" is sent as an explicit null rather than by leaving the key out.
    out.insert(QStringLiteral("account"),
               account.isValid() ? QJsonValue(account.toLongLong()) : QJsonValue());
    out.insert(QStringLiteral("account_number"), m_number->text().trimmed());
    return out;
}

QCoro::Task<> BucketDialog::save()
{
    // The dialog can be destroyed while the server call is pending. Past a co_await, members may
    // be touched again only once this pointer has been tested.
    QPointer self(this);
    // save() is public, so the disabled button alone would not stop a second call; the flag does.
    // It is set after the name check, so a refused name does not lock the form.
    if (m_saving) co_return;
    // A name of blanks would make a bucket nobody can tell apart.
    if (m_name->text().trimmed().isEmpty()) {
        m_nameError->show();
        co_return;
    }
    m_saving = true;
    m_save->setLabel(QStringLiteral("Saving..."));
    m_save->setEnabled(false);
    // Read before the wait, so edits made while the call runs do not get into the request.
    const QJsonObject payload = body();
    bool saved = false;
    // A std::exception from either call just leaves saved false; the user gets one fixed message,
    // without the reason.
    try {
        if (m_bucket) {
            const qint64 id = lenient::idOf(m_bucket->value(QStringLiteral("id"))).value_or(0);
            co_await DailyCashApi::updateBucket(id, payload);
        } else {
            co_await DailyCashApi::createBucket(payload);
        }
        saved = true;
    } catch (const std::exception &) {
    }
    if (!self) co_return;
    // The button is made usable again in both outcomes, before the dialog is accepted or the
    // failure is shown.
    m_saving = false;
    m_save->setLabel(QStringLiteral("Save"));
    m_save->setEnabled(true);
    if (saved) {
        accept();
        co_return;
    }
    showTilloraSnackBar(this, tilloraSnackBar(QStringLiteral("Save failed."), true));
}

} // namespace mirvanto
