/*
 * Edits a private copy of one return line in a modal dialog. Ticking the box runs the line's own
 * selection rule at once, so a default quantity shows up in the field, and OK copies the fields
 * back and checks the quantity against what is left. The caller should read line() only after the
 * dialog was accepted, because ticking already changes the copy before OK or Cancel is pressed.
 */
#include "features/admin/sales/returns/sales_return_line_dialog.h"

#include "features/admin/sales/returns/sales_returns_palette.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_module_kit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mirvanto {

SalesReturnLineDialog::SalesReturnLineDialog(SalesReturnLine line, QWidget *parent)
    : QDialog(parent)
    , m_line(std::move(line))
{
    setObjectName(QStringLiteral("salesReturnLineDialog"));
    setWindowTitle(m_line.name);
    setModal(true);
    auto *col = new QVBoxLayout(this);
    auto *title = new QLabel(m_line.name, this);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    col->addWidget(title);
    col->addWidget(new QLabel(QStringLiteral("%1 - Sold: %2 - Returned: %3 - Remaining: %4")
                                  .arg(m_line.lineType, SalesReturnLine::formatQty(m_line.sold),
                                       SalesReturnLine::formatQty(m_line.returned),
                                       SalesReturnLine::formatQty(m_line.remaining)),
                              this));
    m_selected = new QCheckBox(QStringLiteral("Return this line"), this);
    m_selected->setObjectName(QStringLiteral("returnLineSelected"));
    m_selected->setChecked(m_line.selected);
    // A line with nothing left cannot be ticked, but one that came in selected keeps its box
    // enabled so it can be unticked.
    m_selected->setEnabled(m_line.returnable() || m_line.selected);
    col->addWidget(m_selected);
    auto *form = new QFormLayout;
    m_qty = new QLineEdit(m_line.qtyText, this);
    m_qty->setObjectName(QStringLiteral("returnLineQty"));
    m_qty->setEnabled(m_line.selected);
    form->addRow(QStringLiteral("Return Qty"), m_qty);
    m_note = new QLineEdit(m_line.noteText, this);
    m_note->setObjectName(QStringLiteral("returnLineNote"));
    m_note->setEnabled(m_line.selected);
    form->addRow(QStringLiteral("Item Note"), m_note);
    col->addLayout(form);
    // Connected after setChecked() above, so showing the line's initial state does not run the
    // selection rule.
    connect(m_selected, &QCheckBox::toggled, this, [this](bool on) {
        // The field's text goes into the line first: setSelected() fills in a default only when
        // qtyText is blank, and the setText() below would otherwise put the old text over what the
        // user has just typed.
        m_line.qtyText = m_qty->text();
        m_line.setSelected(on);
        m_qty->setText(m_line.qtyText);
        m_qty->setEnabled(on);
        m_note->setEnabled(on);
    });
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("returnLineError"));
    module_kit::themedSheet(m_error, [] {
        return QStringLiteral("color: %1;")
            .arg(sales_returns_palette::lineError().name().toUpper());
    });
    m_error->setWordWrap(true);
    m_error->hide();
    col->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new TilloraButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setVariant(TilloraButtonVariant::outline);
    cancel->setOnPressed([this] { reject(); });
    buttons->addWidget(cancel);
    auto *ok = new TilloraButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setOnPressed([this] { confirm(); });
    buttons->addWidget(ok);
    col->addLayout(buttons);
    resize(420, 260);
}

QString SalesReturnLineDialog::errorText() const
{
    // isHidden() is false once show() was called on the label, even while the dialog itself is not
    // on screen, where isVisible() would still be false. The message can thus be read without
    // showing the dialog.
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void SalesReturnLineDialog::confirm()
{
    // The tick is assigned directly instead of through setSelected(), so no default is filled in
    // here: a ticked line with its quantity cleared is accepted and counts as 0.
    m_line.selected = m_selected->isChecked();
    m_line.qtyText = m_qty->text();
    m_line.noteText = m_note->text();
    const Decimal qty = m_line.typedQty();
    // Only a ticked line is checked, and taking exactly what is left is allowed: with 3 left, "3"
    // is accepted and "3.5" is refused. On refusal the dialog stays open with the typed text in
    // place.
    if (m_line.selected && qty > m_line.remaining) {
        m_error->setText(QStringLiteral("%1: return quantity (%2) is greater than remaining "
                                        "quantity (%3).")
                             .arg(m_line.name, SalesReturnLine::formatQty(qty),
                                  SalesReturnLine::formatQty(m_line.remaining)));
        m_error->show();
        return;
    }
    accept();
}

} // namespace mirvanto
