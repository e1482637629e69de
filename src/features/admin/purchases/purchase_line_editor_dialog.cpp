#include "features/admin/purchases/purchase_line_editor_dialog.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/purchases/purchase_form_fields.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "shared/ui/tillora_amount_input_formatter.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dashboard_accents.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/tillora_date_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mirvanto {

using namespace purchase_amounts;

namespace {

QLineEdit *amountField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    styleTilloraInput(field, 16, 600);
    return field;
}

} // namespace

PurchaseLineEditorDialog::PurchaseLineEditorDialog(PurchaseInvoiceCreateScreen *screen,
                                                   std::shared_ptr<PurchaseDraftLine> line,
                                                   bool addMode)
    : TilloraTitledDialog(screen,
                          [&line] {
                              TilloraTitledDialog::Options o;
                              o.title = line->name;
                              o.icon = QStringLiteral("inventory_2");
                              o.maxWidth = 560;
                              o.content = new QWidget;
                              return o;
                          }())
    , m_screen(screen)
    , m_line(std::move(line))
    , m_addMode(addMode)
    , m_editable(screen->canEditDraftInvoice())
{
    setObjectName(QStringLiteral("purchaseLineEditor"));
    // The FX rate row comes and goes with the currency: the card grows and shrinks with it
    // instead of squeezing the fields.
    setFollowContent(true);
    QWidget *body = content();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new TilloraLabel(
        m_line->itemId ? QStringLiteral("Purchase item #") + QString::number(*m_line->itemId)
                       : QStringLiteral("Pending purchase item"),
        AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(), body));

    column->addWidget(new TilloraLabel(QStringLiteral("Currency"), AppTextStyles::caption(),
                                       TilloraLabel::onSurfaceVariant(), body));
    m_currencies = new QHBoxLayout;
    m_currencies->setSpacing(6);
    const QStringList options = screen->currencies().lineCurrencyOptions(screen->allLines());
    for (const QString &code : options) {
        auto *b = new TilloraButton(
            code, [this, code] { chooseCurrency(code); }, TilloraButtonVariant::outline, QString(),
            body);
        b->setObjectName(QStringLiteral("purchaseLineCurrency_") + code);
        b->setButtonHeight(36);
        b->setEnabled(m_editable);
        m_currencies->addWidget(b);
    }
    m_currencies->addStretch();
    column->addLayout(m_currencies);

    if (!m_line->isFixedAsset() && !m_line->unitOptions.isEmpty()) {
        m_unit = new QComboBox(body);
        m_unit->setObjectName(QStringLiteral("purchaseLineUnit"));
        styleTilloraInput(m_unit);
        for (const QJsonObject &u : m_line->unitOptions) {
            const QString code = u.value(QStringLiteral("unit_code")).toString().trimmed();
            if (code.isEmpty()) continue;
            const QString name = u.value(QStringLiteral("unit_name")).toString();
            m_unit->addItem(name.isEmpty() ? code : name, code);
        }
        m_unit->setEnabled(m_editable);
        connect(m_unit, &QComboBox::activated, this,
                [this](int index) { chooseUnit(m_unit->itemData(index).toString()); });
        column->addWidget(purchase_form::labelled(QStringLiteral("Unit"), m_unit, body));
    }

    auto *amounts = new QHBoxLayout;
    amounts->setSpacing(8);
    m_qty = amountField(QStringLiteral("purchaseLineQty"), body);
    m_unitCost = amountField(QStringLiteral("purchaseLineUnitCost"), body);
    m_total = amountField(QStringLiteral("purchaseLineTotal"), body);
    amounts->addWidget(purchase_form::labelled(QStringLiteral("Qty"), m_qty, body));
    amounts->addWidget(purchase_form::labelled(QStringLiteral("Unit Cost ") + m_line->currency,
                                               m_unitCost, body, &m_unitCostLabel));
    amounts->addWidget(purchase_form::labelled(QStringLiteral("Total ") + m_line->currency, m_total,
                                               body, &m_totalLabel));
    column->addLayout(amounts);
    connect(m_qty, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_line->setQtyText(t);
        fillFields();
        redraw();
    });
    connect(m_unitCost, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_line->setUnitCostText(t);
        fillFields();
        redraw();
    });
    connect(m_total, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_line->setTotalText(t);
        fillFields();
        redraw();
    });
    connect(m_total, &QLineEdit::returnPressed, this, [this] { apply(); });

    if (!m_line->isFixedAsset()) {
        auto *extra = new QHBoxLayout;
        extra->setSpacing(8);
        m_batch = amountField(QStringLiteral("purchaseLineBatch"), body);
        styleTilloraInput(m_batch);
        m_expiry = amountField(QStringLiteral("purchaseLineExpiry"), body);
        styleTilloraInput(m_expiry);
        m_expiry->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
        extra->addWidget(purchase_form::labelled(QStringLiteral("Batch"), m_batch, body));
        extra->addWidget(purchase_form::labelled(QStringLiteral("Expiry"), m_expiry, body));
        column->addLayout(extra);
        connect(m_batch, &QLineEdit::textEdited, this,
                [this](const QString &t) { m_line->batchText = t; });
        connect(m_expiry, &QLineEdit::textEdited, this,
                [this](const QString &t) { m_line->expiryText = t; });
    }

    m_fxRate = amountField(QStringLiteral("purchaseLineFxRate"), body);
    m_fxRow = purchase_form::labelled(QStringLiteral("FX rate"), m_fxRate, body);
    column->addWidget(m_fxRow);
    connect(m_fxRate, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_line->fxRateText = t;
        redraw();
    });

    m_message = new QLabel(body);
    m_message->setObjectName(QStringLiteral("purchaseLineMessage"));
    dashboard_accents::setTextColor(m_message, dashboard_accents::danger());
    column->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new TilloraButton(
        addMode ? QStringLiteral("Cancel") : QStringLiteral("Close"), [this] { reject(); },
        TilloraButtonVariant::outline, QStringLiteral("close"), body);
    close->setObjectName(QStringLiteral("purchaseLineClose"));
    close->setButtonHeight(42);
    buttons->addWidget(close);
    if (m_editable) {
        m_apply = new TilloraButton(
            addMode ? QStringLiteral("Add") : QStringLiteral("Apply"), [this] { apply(); },
            TilloraButtonVariant::primary,
            addMode ? QStringLiteral("add") : QStringLiteral("check"), body);
        m_apply->setObjectName(QStringLiteral("purchaseLineApply"));
        m_apply->setButtonHeight(42);
        buttons->addWidget(m_apply);
    }
    column->addLayout(buttons);
    for (QLineEdit *f : {m_qty, m_unitCost, m_total, m_batch, m_expiry, m_fxRate})
        if (f) f->setReadOnly(!m_editable);
    fillFields();
    redraw();
}

QString PurchaseLineEditorDialog::message() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

void PurchaseLineEditorDialog::fillFields()
{
    if (m_filling) return;
    m_filling = true;
    auto set = [](QLineEdit *f, const QString &t) {
        if (f && f->text() != t) f->setText(t);
    };
    set(m_qty, m_line->qtyText());
    set(m_unitCost, m_line->unitCostText());
    set(m_total, m_line->totalText());
    set(m_batch, m_line->batchText);
    set(m_expiry, m_line->expiryText);
    set(m_fxRate, m_line->fxRateText);
    if (m_unit) m_unit->setCurrentIndex(m_unit->findData(m_line->unitCode.trimmed().toLower()));
    m_filling = false;
}

void PurchaseLineEditorDialog::redraw()
{
    if (!m_screen) return;
    const bool base = m_screen->currencies().isBase(m_line->currency);
    m_fxRow->setVisible(!base);
    const QString code = m_screen->currencies().normalize(m_line->currency);
    m_unitCostLabel->setPlainText(QStringLiteral("Unit Cost ") + code);
    m_totalLabel->setPlainText(QStringLiteral("Total ") + code);
    const bool invalid = m_screen->lineInvalid(*m_line);
    m_message->setText(base ? QStringLiteral("Enter a valid quantity and unit cost.")
                            : QStringLiteral("Enter quantity, unit cost and FX rate."));
    m_message->setVisible(invalid);
    if (m_apply) m_apply->setEnabled(!invalid);
    const QString current = m_screen->currencies().normalize(m_line->currency);
    for (int i = 0; i < m_currencies->count(); ++i)
        if (auto *b = qobject_cast<TilloraButton *>(m_currencies->itemAt(i)->widget()))
            b->setVariant(b->label() == current ? TilloraButtonVariant::primary
                                                : TilloraButtonVariant::outline);
    m_screen->refreshLines();
}

QCoro::Task<> PurchaseLineEditorDialog::chooseCurrency(QString code)
{
    if (!m_editable || !m_screen) co_return;
    QPointer self(this);
    QCoro::Task<> changing = m_screen->changeDraftCurrency(m_line, code);
    co_await std::move(changing);
    if (!self) co_return;
    fillFields();
    redraw();
}

void PurchaseLineEditorDialog::chooseUnit(const QString &code)
{
    if (!m_editable || !m_screen) return;
    m_screen->changeDraftUnit(*m_line, code);
    fillFields();
    redraw();
}

void PurchaseLineEditorDialog::apply()
{
    if (!m_editable || !m_screen || m_screen->lineInvalid(*m_line)) return;
    m_applied = true;
    accept();
}

} // namespace mirvanto
