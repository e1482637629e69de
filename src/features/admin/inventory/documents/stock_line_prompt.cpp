/*
 * Asks for the quantity, an optional cost and a note for one picked product and turns them into a
 * StockDocumentLine. line() builds the result from the fields, and add() goes on only when it
 * returns one. With a submit function the dialog stays open and disabled until that function
 * answers; without one it is accepted at once. promptStockLine() wraps the exchange and takes its
 * result from line() as well.
 */
#include "features/admin/inventory/documents/stock_line_prompt.h"

#include "core/utils/lenient.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_text_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// The cost a line may carry: every digit the amount type keeps.
constexpr int kCostDecimals = 12;

QString productTitle(const QJsonObject &picked)
{
    // An empty product_name falls through to name; the dash is left for a product with neither.
    for (const char *key : {"product_name", "name"}) {
        const QString text = lenient::textForm(picked.value(QLatin1String(key)));
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("-");
}

} // namespace

StockLinePrompt::StockLinePrompt(QWidget *context, const QJsonObject &picked,
                                 const Options &options)
    : InventoryDialog(context, productTitle(picked), QStringLiteral("inventory_2"), new QWidget)
    , m_picked(picked)
    , m_options(options)
{
    setObjectName(QStringLiteral("stockLinePrompt"));
    auto *column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    TilloraTextField::Options qty;
    qty.label = options.qtyLabel;
    m_qty = new TilloraTextField(qty, content());
    m_qty->setObjectName(QStringLiteral("lineQty"));
    m_qty->setText(options.qtyInitial);
    m_qty->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_qty);

    if (options.showCost) {
        TilloraTextField::Options cost;
        cost.label = QStringLiteral("Unit Cost (optional)");
        m_cost = new TilloraTextField(cost, content());
        m_cost->setObjectName(QStringLiteral("lineCost"));
        // A starting value left unchanged is still in the field when line() reads it, so it
        // becomes the line's override if it parses.
        m_cost->setText(lenient::textForm(picked.value(QStringLiteral("standing_raw"))));
        m_cost->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(m_cost);
    }

    TilloraTextField::Options note;
    note.label = QStringLiteral("Note (optional)");
    m_note = new TilloraTextField(note, content());
    m_note->setObjectName(QStringLiteral("lineNote"));
    column->addWidget(m_note);

    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, {},
        content());
    m_cancel->setObjectName(QStringLiteral("lineCancel"));
    m_add = new TilloraButton(
        QStringLiteral("Add"), [this] { add(); }, TilloraButtonVariant::primary,
        QStringLiteral("add"), content());
    m_add->setObjectName(QStringLiteral("lineAdd"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    connect(m_qty, &TilloraTextField::submitted, this, [this] { add(); });
    // Takes the focus from the event loop; selecting all lets typing replace the initial quantity.
    // The line edit as context drops the call if the field is destroyed first.
    QTimer::singleShot(0, m_qty->lineEdit(), [edit = m_qty->lineEdit()] {
        edit->setFocus();
        edit->selectAll();
    });
}

// Zero is refused in both modes. "-3" passes for a signed quantity and gives none for an unsigned
// one.
std::optional<Decimal> StockLinePrompt::acceptedQty(const QString &text, bool signedQty)
{
    const std::optional<Decimal> qty = Decimal::parse(text.trimmed());
    if (!qty || !qty->isValid() || qty->isZero()) return std::nullopt;
    if (!signedQty && qty->isNegative()) return std::nullopt;
    return qty;
}

std::optional<StockDocumentLine> StockLinePrompt::line() const
{
    const std::optional<Decimal> qty = acceptedQty(m_qty->text(), m_options.signedQty);
    if (!qty) return std::nullopt;
    StockDocumentLine line;
    line.product =
        lenient::toInt64OrNull(lenient::firstPresent(m_picked, {"product", "product_id", "id"}));
    line.qty = *qty;
    // Without showCost there is no cost field, so the override stays undefined and the line
    // carries none.
    if (m_cost) {
        const std::optional<Decimal> cost = Decimal::parse(m_cost->text().trimmed());
        if (cost && cost->isValid()) line.costOverride = cost->toJsonNumber(kCostDecimals);
    }
    line.note = m_note->text().trimmed();
    return line;
}

void StockLinePrompt::setSubmit(std::function<QCoro::Task<bool>(StockDocumentLine)> submit)
{
    m_submit = std::move(submit);
}

QCoro::Task<> StockLinePrompt::add()
{
    // The Add button and the quantity field's submitted signal both come here; a second call while
    // a save runs is dropped.
    if (m_saving) co_return;
    const std::optional<StockDocumentLine> typed = line();
    if (!typed) co_return;
    if (!m_submit) {
        accept();
        co_return;
    }
    QPointer<StockLinePrompt> self(this);
    const auto setSaving = [this](bool saving) {
        m_saving = saving;
        TilloraDialogShell::setBusy(saving);
        m_add->setLoading(saving);
        m_cancel->setEnabled(!saving);
        for (TilloraTextField *f : {m_qty, m_cost, m_note})
            if (f) f->setEnabled(!saving);
    };
    setSaving(true);
    // The fields are disabled while the save runs, so the line promptStockLine() reads afterwards
    // matches the one submitted here. A false answer enables them again with their text kept.
    QCoro::Task<bool> saving = m_submit(*typed);
    const bool saved = co_await std::move(saving);
    if (!self) co_return;
    setSaving(false);
    if (saved) accept();
}

void StockLinePrompt::reject()
{
    // Keeps the dialog open until the save has answered, for any route that ends in reject().
    if (m_saving) return;
    InventoryDialog::reject();
}

QCoro::Task<std::optional<StockDocumentLine>>
promptStockLine(QWidget *context, QJsonObject picked, StockLinePrompt::Options options,
                std::function<QCoro::Task<bool>(StockDocumentLine)> submit)
{
    // An empty `submit` makes add() accept at once. The arguments other than `context` are held by
    // value in the coroutine, so no caller's reference is needed while the prompt is open.
    auto *prompt = new StockLinePrompt(context, picked, options);
    prompt->setSubmit(std::move(submit));
    QCoro::Task<std::optional<StockDocumentLine>> asking =
        awaitDialogValue(prompt, [](StockLinePrompt *p) { return p->line(); });
    std::optional<StockDocumentLine> line = co_await std::move(asking);
    co_return line;
}

} // namespace mirvanto
