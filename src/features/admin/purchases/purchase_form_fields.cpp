/*
 * Supplies the small building blocks of the purchase forms: captioned fields, button rows, styled
 * drop-downs and number formatting for line edits. The row builders return a layout together with
 * the widgets a form must reach later, and derive object names from the caller's prefix.
 * labelled() is the shared step that puts a caption above a field, and supplierRow() uses it too.
 */
#include "features/admin/purchases/purchase_form_fields.h"

#include "core/theme/app_text_styles.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_amount_input_formatter.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_eliding_combo_box.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace mirvanto::purchase_form {

namespace {

// A drop-down whose closed box cuts a long choice with an ellipsis (the whole text is its
// tooltip), so a supplier's long name neither widens the dialog nor crowds out "Add".
class ElidingChoiceBox : public TilloraElidingComboBox
{
public:
    explicit ElidingChoiceBox(QWidget *parent)
        : TilloraElidingComboBox(parent)
    {
        // The width comes from the minimum length of 8 characters set below, not from the longest
        // entry.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(8);
        view()->setTextElideMode(Qt::ElideRight);
        // currentIndexChanged also fires when code changes the row, so the tooltip follows a
        // preselected supplier as well as a user's choice.
        connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
    }
};

} // namespace

TilloraLabel *fieldCaption(const QString &text, QWidget *parent)
{
    return new TilloraLabel(text, AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(),
                            parent);
}

// The field becomes a child of the returned box, so the two are shown, hidden and deleted
// together. caption may be null; otherwise it receives the label, which the box owns.
QWidget *labelled(const QString &label, QWidget *field, QWidget *parent, TilloraLabel **caption)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    TilloraLabel *l = fieldCaption(label, box);
    if (caption) *caption = l;
    column->addWidget(l);
    column->addWidget(field);
    return box;
}

// The row has no parent, so the caller must add it to a layout; the buttons belong to parent
// already. A prefix of "x" names them "xCancel" and "xCreate", and the leading stretch pushes both
// to the right.
CreateRow cancelCreateRow(const QString &namePrefix, const QString &createIcon,
                          std::function<void()> onCancel, std::function<void()> onCreate,
                          QWidget *parent)
{
    CreateRow out;
    out.row = new QHBoxLayout;
    out.row->addStretch();
    out.cancel = new TilloraButton(QStringLiteral("Cancel"), std::move(onCancel),
                                   TilloraButtonVariant::ghost, QString(), parent);
    out.cancel->setObjectName(namePrefix + QStringLiteral("Cancel"));
    out.create = new TilloraButton(QStringLiteral("Create"), std::move(onCreate),
                                   TilloraButtonVariant::primary, createIcon, parent);
    out.create->setObjectName(namePrefix + QStringLiteral("Create"));
    out.row->addWidget(out.cancel);
    out.row->addWidget(out.create);
    return out;
}

// The formatter is built inside a callback, so the currency is asked for again instead of being
// fixed on attaching; whatever currency() reads must outlive its use by the field. A currency
// without decimal places gives 0 in every case. Otherwise a unit price gets 4, whatever
// decimalRange says, and other amounts get decimalRange: a residual value attached with 3 allows
// 3.
void attachMoneyFormatters(QLineEdit *field, std::function<QString()> currency, int decimalRange,
                           bool isUnitPrice)
{
    TilloraAmountInputFormatter::attach(field, [currency = std::move(currency), decimalRange,
                                                isUnitPrice] {
        const bool whole = TilloraCurrencies::decimalPlacesFor(currency().trimmed().toUpper()) == 0;
        return TilloraAmountInputFormatter(TilloraAmountInputFormatter::Kind::groupedDecimal,
                                           whole         ? 0
                                           : isUnitPrice ? 4
                                                         : decimalRange);
    });
}

// Quantities depend on no currency, so one fixed formatter with 4 decimals is enough.
void attachQtyFormatters(QLineEdit *field)
{
    TilloraAmountInputFormatter(TilloraAmountInputFormatter::Kind::groupedDecimal, 4).attach(field);
}

QComboBox *choiceBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    styleTilloraInput(box);
    return box;
}

// The box comes back empty for the caller to fill, and the row still has to be added to a layout.
// The supplier takes all the spare width through its stretch of 1.
SupplierRow supplierRow(const QString &namePrefix, std::function<void()> add, QWidget *parent)
{
    SupplierRow line;
    line.row = new QHBoxLayout;
    line.supplier = new ElidingChoiceBox(parent);
    line.supplier->setObjectName(namePrefix + QStringLiteral("Supplier"));
    styleTilloraInput(line.supplier);
    line.row->addWidget(labelled(QStringLiteral("Supplier"), line.supplier, parent), 1);
    auto *button = new TilloraButton(QStringLiteral("Add"), std::move(add),
                                     TilloraButtonVariant::outline, QStringLiteral("add"), parent);
    button->setObjectName(namePrefix + QStringLiteral("AddSupplier"));
    // Bottom alignment puts the button level with the box rather than with the caption above it.
    line.row->addWidget(button, 0, Qt::AlignBottom);
    return line;
}

} // namespace mirvanto::purchase_form
