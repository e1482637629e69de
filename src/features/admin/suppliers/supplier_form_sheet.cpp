/*
 * Builds the dialog that creates or edits a supplier, checks the input and sends it to the server.
 * The constructor registers each text field in m_fields under its JSON key; filling the form and
 * supplierFromFields() later find the fields by those keys. submit() validates, locks the buttons,
 * waits for the API and then either stores the saved record and closes the sheet or shows the
 * failure and leaves it open. showSupplierFormSheet() wraps this in one awaitable call whose
 * result comes from saved() when the dialog closes.
 */
#include "features/admin/suppliers/supplier_form_sheet.h"

#include "core/network/error_message.h"
#include "features/admin/suppliers/suppliers_api.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>

namespace mirvanto {

namespace {

constexpr int kPairBreakpoint = 560;

// Two fields side by side from kPairBreakpoint of width, else one above the other.
class PairRow : public QWidget
{
public:
    explicit PairRow(QWidget *parent)
        : QWidget(parent)
    {
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
    }
    QBoxLayout *box() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_layout->setDirection(width() >= kPairBreakpoint ? QBoxLayout::LeftToRight
                                                          : QBoxLayout::TopToBottom);
    }

private:
    QBoxLayout *m_layout = nullptr;
};

// Lets pair() take each field as a braced key and label. The pointers are not copied, so they must
// outlive the call, as string literals do.
struct FieldSpec
{
    const char *key;
    const char *label;
};

} // namespace

// Validators return the message to show, or none when the text is acceptable. Blanks alone count
// as empty, matching the trimming in supplierFromFields().
std::optional<QString> SupplierFormSheet::required(const QString &text)
{
    if (text.trimmed().isEmpty()) return QStringLiteral("Required");
    return std::nullopt;
}

std::optional<QString> SupplierFormSheet::emailOrNull(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (pattern.match(t).hasMatch()) return std::nullopt;
    return QStringLiteral("Invalid email");
}

// Empty passes because the term is optional. A sign is allowed, so "+30" and "-5" pass, while
// "30.5" is refused.
std::optional<QString> SupplierFormSheet::intOrNull(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(t).hasMatch()) return QStringLiteral("Enter a number");
    // A whole number past what is sent as one would be dropped from the form.
    bool fits = false;
    // The pattern does not limit the length. The largest qint64 is 9223372036854775807, so twenty
    // nines match the pattern but fail here.
    t.toLongLong(&fits);
    if (!fits) return QStringLiteral("Enter a smaller number");
    return std::nullopt;
}

// Builds the widgets from top to bottom and fills them last. A supplier passed in makes this an
// edit and is kept in m_supplier, which submit() later hands over as the previous state; none
// makes it a create.
SupplierFormSheet::SupplierFormSheet(QWidget *context, std::optional<Supplier> supplier)
    : TilloraDialogShell(context)
    , m_supplier(std::move(supplier))
{
    setObjectName(QStringLiteral("supplierFormSheet"));
    setCardRadius(16);
    setFillWidth(true);
    // The width leaves 24 pixels of the window free up to a limit of 760; the height is 90% of the
    // window but at least 320. A 1000 x 800 window allows 760 x 720, and one of 400 x 340 allows
    // 376 x 320.
    setMaximumCardSize([](const QSize &w) {
        return QSize(qMin(760, w.width() - 24), qMax(320, int(w.height() * 0.9)));
    });

    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(18, 10, 18, 16);
    outer->setSpacing(6);

    auto *handle = new QFrame(card());
    // The style rule below selects the frame by this name, so the two strings must change
    // together.
    handle->setObjectName(QStringLiteral("supplierSheetHandle"));
    handle->setFixedSize(46, 5);
    module_kit::themedSheet(handle, [] {
        return QStringLiteral("QFrame#supplierSheetHandle { background: %1; border-radius: 2px; }")
            .arg(module_kit::border().name(QColor::HexArgb));
    });
    outer->addWidget(handle, 0, Qt::AlignHCenter);

    auto *titleRow = new QHBoxLayout;
    auto *title = module_kit::label(isEditing() ? QStringLiteral("Edit Supplier")
                                                : QStringLiteral("New Supplier"),
                                    18, 600, {}, card());
    title->setObjectName(QStringLiteral("supplierSheetTitle"));
    titleRow->addWidget(title, 1);
    m_close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    m_close->setObjectName(QStringLiteral("supplierSheetClose"));
    titleRow->addWidget(m_close);
    outer->addLayout(titleRow);
    outer->addWidget(module_kit::label(
        QStringLiteral("Add the supplier details used by purchases and payments."), 13, 400,
        module_kit::muted, card()));

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("supplierSheetForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 4, 0);
    column->setSpacing(12);

    // Adds a field on a row of its own. Keys and labels are read as Latin-1, so a label with
    // characters beyond that needs another conversion.
    const auto single = [&](const char *key, const char *label, int lines = 1,
                            std::function<std::optional<QString>(const QString &)> v = {}) {
        column->addWidget(
            addField(QString::fromLatin1(key), QString::fromLatin1(label), lines, std::move(v)));
    };
    // Puts two fields in one row with equal stretch, so they share the width evenly. The validator
    // goes to the left field; the right one has none.
    const auto pair =
        [&](FieldSpec a, FieldSpec b,
            std::function<std::optional<QString>(const QString &)> firstValidator = {}) {
            auto *row = new QWidget(form);
            auto *layout = new QBoxLayout(QBoxLayout::LeftToRight, row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            layout->addWidget(addField(QString::fromLatin1(a.key), QString::fromLatin1(a.label), 1,
                                       std::move(firstValidator)),
                              1);
            layout->addWidget(addField(QString::fromLatin1(b.key), QString::fromLatin1(b.label)),
                              1);
            column->addWidget(row);
        };
    // These keys are looked up again when the form is filled and read. A key renamed here alone
    // would make m_fields.value() return null there, and that pointer is used without a check.
    single("company_name", "Company Name *", 1, &SupplierFormSheet::required);
    single("contact_name", "Contact Name");
    pair({"phone", "Phone"}, {"phone_alt", "Alt Phone"});
    single("email", "Email", 1, &SupplierFormSheet::emailOrNull);
    pair({"country", "Country"}, {"area", "Area"});
    single("address", "Address", 2);
    pair({"code", "Code"}, {"tax_number", "Tax Number"});
    // intOrNull guards the days; the note beside them takes free text.
    pair({"pay_term_days", "Pay Term Days"}, {"note", "Note"}, &SupplierFormSheet::intOrNull);

    auto *activeBox = module_kit::box(QStringLiteral("supplierActiveBox"), 12, {}, {}, form);
    auto *activeRow = new QHBoxLayout(activeBox);
    activeRow->setContentsMargins(14, 10, 14, 10);
    auto *activeTexts = new QVBoxLayout;
    activeTexts->setSpacing(2);
    activeTexts->addWidget(
        module_kit::label(QStringLiteral("Active supplier"), 14, 600, {}, activeBox));
    activeTexts->addWidget(
        module_kit::label(QStringLiteral("Available when creating purchase invoices."), 12, 400,
                          module_kit::muted, activeBox));
    activeRow->addLayout(activeTexts, 1);
    // On from the start, so a new supplier is active unless the user switches it off. An edit
    // overwrites this further down.
    m_active = new TilloraSwitch(true, activeBox);
    m_active->setObjectName(QStringLiteral("supplierActive"));
    activeRow->addWidget(m_active);
    column->addWidget(activeBox);
    // Takes up spare height below the last box, so the rows stay together at the top.
    column->addStretch(1);
    // As high as the form up to the sheet's limit, scrolling only past that.
    auto *scroll = new TilloraFitScrollArea(form, card());
    scroll->setObjectName(QStringLiteral("supplierSheetScroll"));
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::ghost, QString(),
        card());
    m_cancel->setObjectName(QStringLiteral("supplierSheetCancel"));
    m_submit = new TilloraButton(
        isEditing() ? QStringLiteral("Save Changes") : QStringLiteral("Create Supplier"),
        [this] { submit(); }, TilloraButtonVariant::primary, QStringLiteral("check"), card());
    m_submit->setObjectName(QStringLiteral("supplierSheetSubmit"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    outer->addLayout(actions);

    // Has to follow the building of the fields, since it finds them through m_fields. A new
    // supplier skips it and starts with empty texts.
    if (m_supplier) {
        const Supplier &s = *m_supplier;
        m_fields.value(QStringLiteral("company_name"))->setText(s.companyName);
        const QList<std::pair<const char *, std::optional<QString>>> texts = {
            {"contact_name", s.contactName}, {"phone", s.phone},
            {"phone_alt", s.phoneAlt},       {"email", s.email},
            {"country", s.country},          {"area", s.area},
            {"address", s.address},          {"code", s.code},
            {"tax_number", s.taxNumber},     {"note", s.note}};
        // A missing text and an empty one both show as an empty field.
        for (const auto &[key, value] : texts)
            m_fields.value(QString::fromLatin1(key))->setText(value.value_or(QString()));
        // Without a term the field stays empty, which supplierFromFields() reads back as no term,
        // not as 0.
        if (s.payTermDays)
            m_fields.value(QStringLiteral("pay_term_days"))
                ->setText(QString::number(*s.payTermDays));
        m_active->setChecked(s.isActive);
    }
}

// Creates the field and registers it under its key. It has no parent yet; the layout the caller
// adds it to gives it one.
TilloraTextField *
SupplierFormSheet::addField(const QString &key, const QString &label, int maxLines,
                            std::function<std::optional<QString>(const QString &)> validator)
{
    TilloraTextField::Options options;
    options.label = label;
    options.minLines = 1;
    options.maxLines = maxLines;
    options.validator = std::move(validator);
    auto *field = new TilloraTextField(options);
    field->setObjectName(QStringLiteral("supplierField_") + key);
    m_fields.insert(key, field);
    return field;
}

// Reads the form into a record, trimming each text. An emptied text becomes a present but empty
// value; isNotBlank() treats that as blank, so a create leaves the key out and an update sends ""
// if the supplier had a value before.
Supplier SupplierFormSheet::supplierFromFields() const
{
    const auto text = [this](const char *key) {
        return m_fields.value(QString::fromLatin1(key))->text().trimmed();
    };
    Supplier s;
    // A new supplier carries id 0, which does no harm because the payload never includes the id.
    s.id = m_supplier ? m_supplier->id : 0;
    s.companyName = text("company_name");
    s.contactName = text("contact_name");
    s.phone = text("phone");
    s.phoneAlt = text("phone_alt");
    s.email = text("email");
    s.country = text("country");
    s.area = text("area");
    s.address = text("address");
    s.code = text("code");
    s.taxNumber = text("tax_number");
    s.note = text("note");
    const QString days = text("pay_term_days");
    // Empty days leave payTermDays unset, and an update then sends null if a term was stored
    // before. intOrNull has already turned away texts that would fail the conversion, since
    // submit() validates first.
    if (!days.isEmpty()) {
        bool ok = false;
        const qint64 n = days.toLongLong(&ok);
        if (ok) s.payTermDays = n;
    }
    s.isActive = m_active->isChecked();
    return s;
}

// Locks or frees the sheet around a request. Close and Cancel are disabled as well, so neither
// button can dismiss the sheet while the reply is pending. Each call with true needs a later call
// with false, or the sheet stays locked.
void SupplierFormSheet::setSaving(bool saving)
{
    m_saving = saving;
    TilloraDialogShell::setBusy(saving);
    m_close->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_active->setEnabled(!saving);
    m_submit->setLoading(saving);
    m_submit->setEnabled(!saving);
}

QCoro::Task<> SupplierFormSheet::submit()
{
    // A second trigger during a request ends here, so one form does not create two suppliers.
    if (m_saving) co_return;
    if (!validateTilloraFields(card())) co_return;
    // The sheet can be destroyed while the request is pending. The guarded pointer turns null
    // then, and it is tested before any member is touched again.
    QPointer self(this);
    setSaving(true);
    // Read before the first wait, so the request carries the values that were just validated.
    const Supplier supplier = supplierFromFields();
    std::optional<Supplier> saved;
    QString failure;
    try {
        if (m_supplier) {
            // The stored record goes along as the previous state, which toUpdatePayload() needs to
            // tell a cleared field from one that was empty all along.
            QCoro::Task<Supplier> call =
                SuppliersApi::updateSupplier(supplier.copyWith(m_supplier->id), m_supplier);
            saved = co_await std::move(call);
        } else {
            QCoro::Task<Supplier> call = SuppliersApi::createSupplier(supplier);
            saved = co_await std::move(call);
        }
    } catch (const std::exception &e) {
        // Keeps just the text here. Showing it needs the sheet, and whether that still exists is
        // checked after the try block.
        failure = tilloraErrorMessage(e, QStringLiteral("Supplier could not be saved."));
    }
    // Nothing is reported when the sheet is gone, even if the server saved the supplier.
    if (!self) co_return;
    // Unlocks on success and failure alike, and before accept(), so the dialog is no longer marked
    // busy when it closes.
    setSaving(false);
    if (saved) {
        // Stored before accept(), because the waiting caller reads the result once the dialog
        // closes.
        m_saved = saved;
        accept();
        co_return;
    }
    // The sheet stays open with its fields as they are, so the user can correct them and submit
    // again.
    showTilloraSnackBar(this, tilloraSnackBar(failure, true));
}

// Completes when the dialog closes. Since submit() sets m_saved just after a successful save,
// closing by Cancel or the close button yields none. After an edit the result is the record the
// API call returned, not the one typed.
QCoro::Task<std::optional<Supplier>> showSupplierFormSheet(QWidget *context,
                                                           std::optional<Supplier> supplier)
{
    auto *sheet = new SupplierFormSheet(context, std::move(supplier));
    const auto read = [](SupplierFormSheet *s) { return s->saved(); };
    QCoro::Task<std::optional<Supplier>> closing = awaitDialogValue(sheet, read);
    std::optional<Supplier> saved = co_await std::move(closing);
    co_return saved;
}

} // namespace mirvanto
