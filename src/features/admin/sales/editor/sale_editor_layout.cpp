/*
 * Turns the sale editor's state into what the document editor shows: title, lines, totals, side
 * sections and footer buttons, with the caller's callbacks attached. inputs() is the entry point
 * that gathers these parts; totalsBar() is built apart from it. Rights, approval, the busy flag
 * and the width decide which parts exist, and a control is disabled by giving it an empty
 * callback. Widgets stay in Kept between calls and are reused, or updated in place, while what
 * they were built from still holds, so that a redraw does not rebuild the whole editor.
 */
#include "features/admin/sales/editor/sale_editor_layout.h"

#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_shown_name.h"
#include "shared/ui/tillora_till_keys.h"
#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/tillora_document_details_list.h"
#include "shared/widgets/document_editor/tillora_document_notes_panel.h"
#include "shared/widgets/document_editor/tillora_document_party_summary_panel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// A missing map and a name of blanks only end the same way, in the fallback.
QString trimmedName(const std::optional<QJsonObject> &map, const QString &fallback)
{
    const QString name =
        map ? lenient::toString(map->value(QStringLiteral("name"))).trimmed() : QString();
    return name.isEmpty() ? fallback : name;
}

// The customer's name as it stands beside other details: cut and isolated.
QString shownCustomer(const std::optional<QJsonObject> &customer)
{
    // The empty fallback tells a missing name from a real one: only a real name goes through
    // isolated(), the walk-in text is shown as it stands.
    const QString name = trimmedName(customer, QString());
    return name.isEmpty() ? QStringLiteral("Walk-in Customer") : shown_name::isolated(name);
}

// Runs `f` only while `enabled`; an empty function otherwise (the control is then disabled).
std::function<void()> when(bool enabled, const std::function<void()> &f)
{
    // `f` is tested as well, so an action the caller did not supply leaves its control disabled
    // instead of calling an empty function.
    return enabled && f ? f : std::function<void()>();
}

} // namespace

// A null access is replaced by SalesAccess::none(), so can() may use m_access without testing it.
SaleEditorLayout::SaleEditorLayout(const SaleEditorState &state, SalesAccessPtr access,
                                   int windowWidth, QColor primary)
    : m_state(state)
    , m_access(access ? std::move(access) : SalesAccess::none())
    , m_width(windowWidth)
    , m_primary(primary)
{}

bool SaleEditorLayout::can(const char *code) const
{
    return m_access->can(QString::fromLatin1(code));
}

// Approval closes the invoice to editing whatever the user's rights: "sales.approved.edit" only
// brings the settings menu with "Unapprove Invoice". The result can be true before an invoice
// exists and while the editor is busy, so callers test hasInvoice() and busy themselves.
bool SaleEditorLayout::canEdit() const
{
    return can("sales.create") && !m_state.isApprovedInvoice();
}

QString SaleEditorLayout::title() const
{
    return m_state.hasInvoice() ? QStringLiteral("Sale Invoice Editor")
                                : QStringLiteral("New Sale Invoice");
}

QString SaleEditorLayout::subtitle() const
{
    // A failed sync is reported before anything else, as it matters more than the general hints
    // below. `sale` is read without a test here, so isOfflineDraft() must imply that it is set.
    if (m_state.isOfflineDraft()) {
        const QString failed =
            lenient::toString(m_state.sale->value(QStringLiteral("offline_sync_error"))).trimmed();
        if (!failed.isEmpty()) return QStringLiteral("Sync failed: ") + failed;
    }
    // This comes before canEdit(), which may well be true for an invoice not created yet and would
    // give the editing text.
    if (!m_state.hasInvoice())
        return QStringLiteral("Create the invoice header before adding products or services");
    if (!canEdit())
        return QStringLiteral("View invoice items, payment details and customer information");
    return QStringLiteral("Edit invoice items, payment details and customer information");
}

QString SaleEditorLayout::statusText() const
{
    // An offline draft shows where it stands in the sync instead of its document status. inputs()
    // passes on documentStatus() itself, not this text.
    if (m_state.isOfflineDraft()) return QStringLiteral("Pending Sync");
    return label(m_state.documentStatus());
}

// Builds each line anew and marks none as selected; the overload with Kept reuses lines and adds
// the selection.
QList<TilloraDocumentLine> SaleEditorLayout::documentLines() const
{
    QList<TilloraDocumentLine> out;
    out.reserve(m_state.rows.size());
    const auto &c = m_state.currencies;
    const QString invoiceCurrency = c.normalizeUiCurrency(c.uiCurrency);
    for (const CombinedRow &row : m_state.rows)
        out.append(documentLine(row, invoiceCurrency));
    return out;
}

QList<TilloraDocumentLine> SaleEditorLayout::documentLines(Kept &kept) const
{
    // A redraw mostly changes one line or none (a scan adds one, its save marks it saved): the
    // others are shown from what they were worked out from last time.
    const auto &c = m_state.currencies;
    // These three feed the texts and colours of all lines, so a change in one of them drops the
    // whole cache. The invoice's currency needs no test of its own, being derived from the
    // currencies compared here.
    if (kept.linesCurrencies != c || kept.linesCompactMoney != m_state.compactMoney ||
        kept.linesPrimary != m_primary) {
        kept.lines.clear();
        kept.linesCurrencies = c;
        kept.linesCompactMoney = m_state.compactMoney;
        kept.linesPrimary = m_primary;
    }
    const QString invoiceCurrency = c.normalizeUiCurrency(c.uiCurrency);
    const auto &maps = m_state.lineMaps;
    QList<TilloraDocumentLine> out;
    out.reserve(m_state.rows.size());
    // Slots go by position. When the second of three rows is removed, the first slot still
    // matches, the second now meets the former third row and is built again, and the last slot is
    // cut off.
    kept.lines.resize(m_state.rows.size());
    for (qsizetype i = 0; i < m_state.rows.size(); ++i) {
        const CombinedRow &row = m_state.rows[i];
        // The save error and the pick feedback lie in maps beside the rows. They are compared
        // separately, because a row that failed to save may itself be unchanged while its subtitle
        // must now say so.
        std::optional<QString> saveError;
        if (const auto it = maps.saveErrorByRow.constFind(row.key);
            it != maps.saveErrorByRow.constEnd())
            saveError = *it;
        std::optional<int> feedback;
        if (const auto it = maps.pickedFeedback.constFind(row.key);
            it != maps.pickedFeedback.constEnd())
            feedback = *it;
        Kept::Line &known = kept.lines[i];
        // A new slot has row key 0 and is thus always filled, even if its other values should
        // happen to match.
        if (known.row.key == 0 || known.saveError != saveError || known.feedback != feedback ||
            !(known.row == row)) {
            known.row = row;
            known.saveError = saveError;
            known.feedback = feedback;
            known.line = documentLine(row, invoiceCurrency);
        }
        out.append(known.line);
        // The mark goes on the copy in `out`, never into the kept line. Moving the selection
        // therefore builds no line again, and no old mark stays behind in the cache.
        if (m_state.selectedLineKey == row.key) out.last().selected = true;
    }
    return out;
}

// Whatever this reads besides the row must also be compared in documentLines(Kept &), or a kept
// line would go on showing the old value.
TilloraDocumentLine SaleEditorLayout::documentLine(const CombinedRow &row,
                                                   const QString &invoiceCurrency) const
{
    const auto &c = m_state.currencies;
    TilloraDocumentLine line;
    // The line carries its row's key and not its index, which shifts when an earlier row is
    // removed.
    line.source = QVariant::fromValue(row.key);
    const QString name = row.name.value_or(QString());
    line.name = name.isEmpty() ? QStringLiteral("Item") : name;
    QStringList subtitle;
    if (row.description && !row.description->isEmpty()) subtitle << *row.description;
    if (row.isService()) subtitle << QStringLiteral("Service");
    if (const auto failed = m_state.lineMaps.saveErrorByRow.constFind(row.key);
        failed != m_state.lineMaps.saveErrorByRow.constEnd())
        subtitle << QStringLiteral("Not saved: ") + *failed;
    line.subtitle = subtitle.join(QStringLiteral("  |  "));
    // A row with a feedback token is tinted with the primary colour at 14 % opacity. The token
    // goes along as the highlight's key, and a new token for the same row makes documentLines()
    // build the line again.
    if (const auto token = m_state.lineMaps.pickedFeedback.constFind(row.key);
        token != m_state.lineMaps.pickedFeedback.constEnd()) {
        QColor tint = m_primary;
        tint.setAlphaF(0.14f);
        line.highlightColor = tint;
        line.highlightKey = *token;
    }
    line.currency = row.currency;
    // A line in another currency than the invoice's stands out in the primary colour. The
    // comparison uses the normalised code, while line.currency keeps the row's own.
    if (SaleEditorCurrencies::normalize(row.currency) != invoiceCurrency) line.color = m_primary;
    line.quantityText = SaleEditorText::quantityText(row.qty());
    const QString unit = row.unitDisplay();
    // The unit is tested without its blanks but shown as it came. A service without a unit says
    // "Service", other rows without one show nothing.
    line.unitText = !unit.trimmed().isEmpty() ? unit
                    : row.isService()         ? QStringLiteral("Service")
                                              : QString();
    // The row offers two unit prices: a row in the base currency shows upUsd(), a row in any other
    // currency upSlsh(). The price and the total below are both formatted in the row's own
    // currency.
    line.unitPriceText = m_state.moneyText(
        c.isBaseCurrency(row.currency) ? row.upUsd() : row.upSlsh(), row.currency);
    if (c.allowDiscount) line.discountText = m_state.lineDiscountDisplay(row);
    line.totalText = m_state.moneyText(m_state.lineNativeTotal(row), row.currency);
    return line;
}

QList<QPair<QString, QString>> SaleEditorLayout::headerInfo() const
{
    const QString invoice = m_state.invoiceNo.trimmed();
    return {{QStringLiteral("Customer"), shownCustomer(m_state.customer)},
            {QStringLiteral("Warehouse"), trimmedName(m_state.warehouse, QStringLiteral("-"))},
            {QStringLiteral("Invoice"), invoice.isEmpty() ? QStringLiteral("-") : invoice},
            {QStringLiteral("Status"), statusText()}};
}

QWidget *SaleEditorLayout::buildHeaderInfo() const
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("saleEditorHeaderInfo"));
    auto *flow = new TilloraFlowLayout(box, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    // The widths belong to headerInfo()'s pairs by position: Customer 260, Warehouse 220, Invoice
    // 150, Status 120. The loop takes one for each pair, so a pair added or moved there needs its
    // width added or moved here, or `i` runs past the end.
    static const int widths[] = {260, 220, 150, 120};
    int i = 0;
    for (const auto &[labelText, value] : headerInfo()) {
        auto *pair = new QWidget(box);
        pair->setObjectName(QStringLiteral("saleEditorInfo_") + labelText);
        auto *column = new QVBoxLayout(pair);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(new TilloraLabel(labelText, AppTextStyles::caption(),
                                           TilloraLabel::onSurfaceVariant(), pair));
        // The status is known by its label, which must therefore stay the same text as in
        // headerInfo().
        const bool status = labelText == QStringLiteral("Status");
        auto *v = new TilloraLabel(
            QString(), AppTextStyles::body().withWeight(700),
            status ? TilloraLabel::fixed(m_primary) : TilloraLabel::onSurface(), pair);
        v->setObjectName(QStringLiteral("value"));
        const int maxWidth = widths[i++];
        // The label is created empty so that its own font can measure the value. A value wider
        // than its column is cut with an ellipsis, and the tooltip keeps it whole.
        v->setPlainText(v->fontMetrics().elidedText(value, Qt::ElideRight, maxWidth));
        v->setToolTip(value);
        pair->setMaximumWidth(maxWidth);
        column->addWidget(v);
        flow->addWidget(pair);
    }
    return box;
}

QWidget *SaleEditorLayout::keptHeaderInfo(Kept &kept) const
{
    // The key holds the colour and every label and value shown, so any visible change leads to a
    // new widget. An empty pointer does too, which is how inputs() drops the old one.
    QStringList key{m_primary.name(QColor::HexArgb)};
    for (const auto &[labelText, value] : headerInfo())
        key << labelText << value;
    if (!kept.headerInfo || kept.headerInfoKey != key) {
        kept.headerInfo = buildHeaderInfo();
        kept.headerInfoKey = key;
    }
    return kept.headerInfo;
}

bool SaleEditorLayout::sideRailShown() const
{
    // A negative editor width means that none has been set, and the window's width stands in for
    // it. A width of 0 counts as set.
    const int editor = m_editorWidth >= 0 ? m_editorWidth : m_width;
    return editor >= DocumentEditorWidths::kWide;
}

// Gives one total for each currency on the invoice, then the amount paid and the balance in the
// base currency. Two currencies make four pairs; an invoice without lines makes three.
QList<QPair<QString, QString>> SaleEditorLayout::totalsStrip() const
{
    const QString base = m_state.currencies.baseCurrency;
    const SaleEditorState::Figures f = m_state.figures();
    QList<QPair<QString, QString>> out;
    for (const QString &code : f.currencies)
        out.append({QStringLiteral("Total ") + code,
                    m_state.wholeMoneyText(m_state.currencyTotal(code), code)});
    // An invoice without lines still says what it comes to.
    if (f.currencies.isEmpty())
        out.append({base.isEmpty() ? QStringLiteral("Total") : QStringLiteral("Total ") + base,
                    m_state.wholeMoneyText(f.grand, base)});
    out.append({QStringLiteral("Amount Paid"), m_state.wholeMoneyText(f.paid + f.draftPaid, base)});
    out.append({QStringLiteral("Balance"), m_state.wholeMoneyText(f.balance, base)});
    return out;
}

QWidget *SaleEditorLayout::totalsBar(Kept &kept) const
{
    // The bar and the side rail exclude each other, since both show the totals. The kept pointer
    // is cleared as the bar leaves, so the next time it is needed a new one is built.
    if (!m_state.hasInvoice() || sideRailShown()) {
        kept.totalsBar.clear();
        return nullptr;
    }
    // The width enters the key only as the side of kTotalsBarStackWidth it falls on, the same test
    // that sets the spacing in buildTotalsStrip(). Resizing on one side of that limit keeps the
    // bar; crossing it builds another.
    QStringList key{m_primary.name(QColor::HexArgb),
                    m_width < kTotalsBarStackWidth ? QStringLiteral("stack") : QString()};
    for (const auto &[label, value] : totalsStrip())
        key << label << value;
    if (!kept.totalsBar || kept.totalsBarKey != key) {
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("saleEditorTotalsBar"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(24, 8, 24, 8);
        row->addWidget(buildTotalsStrip(bar), 1);
        kept.totalsBar = bar;
        kept.totalsBarKey = key;
    }
    return kept.totalsBar;
}

QWidget *SaleEditorLayout::buildTotalsStrip(QWidget *parent) const
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("saleEditorTotalsStrip"));
    auto *flow = new TilloraFlowLayout(strip, m_width < kTotalsBarStackWidth ? 14 : 20);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[labelText, value] : totalsStrip()) {
        // The balance is picked out by its label for the larger, coloured text, so the label must
        // match the one totalsStrip() gives.
        const bool balance = labelText == QStringLiteral("Balance");
        auto *pair = new QWidget(strip);
        pair->setObjectName(QStringLiteral("saleEditorTotal_") + labelText);
        auto *column = new QVBoxLayout(pair);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(new TilloraLabel(labelText, AppTextStyles::caption(),
                                           TilloraLabel::onSurfaceVariant(), pair));
        auto *v = new TilloraLabel(
            value,
            balance ? AppTextStyles::subtitle().withWeight(700)
                    : AppTextStyles::body().withWeight(700),
            balance ? TilloraLabel::fixed(m_primary) : TilloraLabel::onSurface(), pair);
        v->setObjectName(QStringLiteral("value"));
        column->addWidget(v);
        flow->addWidget(pair);
    }
    return strip;
}

QWidget *SaleEditorLayout::keptItemsFooter(const Actions &actions, Kept &kept) const
{
    if (!m_state.hasInvoice()) return nullptr;
    // The totals stand in the bar above the document wherever no rail shows them; the compact
    // footer of a narrow window carries "Add payment" itself.
    const bool link = canEdit() && !narrow();
    if (!link) return nullptr;
    const bool enabled = !m_state.busy && can("sales.create") && !m_state.isApprovedInvoice();
    // The key covers the link's text, whether it can be pressed, its layout and the colour. A
    // change of the busy flag therefore builds the footer again, because it turns "on" into an
    // empty entry.
    QStringList key{SaleEditorPaymentNotes::summaryText(m_state),
                    enabled && actions.openPaymentNotes ? QStringLiteral("on") : QString(),
                    compact() && m_width < 680 ? QStringLiteral("fill") : QString(),
                    link ? QStringLiteral("link") : QString(), m_primary.name()};
    if (!kept.itemsFooter || kept.itemsFooterKey != key) {
        kept.itemsFooter = buildItemsFooter(actions);
        kept.itemsFooterKey = key;
    } else if (auto *link = kept.itemsFooter->findChild<TilloraButton *>(
                   QStringLiteral("saleEditorPaymentLink"))) {
        // The key says only that a callback exists, not which one. The kept button still holds the
        // one from an earlier call, so it is given the current one here.
        link->setOnPressed(when(enabled, actions.openPaymentNotes));
    }
    return kept.itemsFooter;
}

QWidget *SaleEditorLayout::buildItemsFooter(const Actions &actions) const
{
    if (!m_state.hasInvoice()) return nullptr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("saleEditorItemsFooter"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    if (!canEdit() || narrow()) return box;
    auto *link = new TilloraButton(SaleEditorPaymentNotes::summaryText(m_state), box);
    link->setObjectName(QStringLiteral("saleEditorPaymentLink"));
    link->setToolTip(
        TilloraTillKeys::tooltip(QStringLiteral("Payment note"), TilloraTillKey::paymentNote));
    link->setVariant(TilloraButtonVariant::ghost);
    link->setIconName(QStringLiteral("payments"));
    // These conditions are also the ones behind "on" in keptItemsFooter()'s key. If one changes
    // without the other, a kept link could stay enabled or disabled wrongly.
    link->setOnPressed(when(!m_state.busy && can("sales.create") && !m_state.isApprovedInvoice(),
                            actions.openPaymentNotes));
    // At a width of 679 the link of a compact layout fills the row; from 680 on, the stretch
    // pushes it to the right. The same test stands in keptItemsFooter()'s key.
    const bool fill = compact() && m_width < 680;
    if (fill) {
        link->setExpanded(true);
        row->addWidget(link);
    } else {
        row->addStretch(1);
        row->addWidget(link, 0, Qt::AlignVCenter);
    }
    return box;
}

// The rows run from the totals of each currency over the figures in the base currency to the
// exchange rates. Labels also serve as names here, as the last step finds the balance row by its
// text.
QList<TilloraDocumentDetail> SaleEditorLayout::totalsRows() const
{
    const auto &c = m_state.currencies;
    const SaleEditorState::Figures f = m_state.figures();
    QList<TilloraDocumentDetail> rows;
    for (const QString &code : f.currencies) {
        TilloraDocumentDetail d;
        d.label = QStringLiteral("Total ") + code;
        d.value = m_state.wholeMoneyText(m_state.currencyTotal(code), code);
        rows.append(d);
    }
    // The line below the currency totals is set before other rows follow, while the last row is
    // still a currency's. Without currencies there is nothing to set it off from.
    if (!rows.isEmpty()) rows.last().dividerAfter = true;
    const QString base = c.baseCurrency;
    const auto detail = [](const QString &label, const QString &value, bool emphasized,
                           bool dividerAfter) {
        TilloraDocumentDetail d;
        d.label = label;
        d.value = value;
        d.emphasized = emphasized;
        d.dividerAfter = dividerAfter;
        return d;
    };
    rows.append(
        detail(QStringLiteral("Subtotal"), m_state.wholeMoneyText(f.subtotal, base), true, false));
    // The discount row is left out altogether for a business that gives none, as the lines leave
    // out their discount text.
    if (c.allowDiscount)
        rows.append(detail(QStringLiteral("Discount"),
                           SaleEditorText::fmtPercent(f.discountPercent), false, false));
    rows.append(detail(QStringLiteral("Amount Paid"),
                       m_state.wholeMoneyText(f.paid + f.draftPaid, base), true, true));
    // The balance is set apart by colour and by a value one and a half times the usual size, so it
    // is filled in by hand instead of through `detail`.
    TilloraDocumentDetail balance;
    balance.label = QStringLiteral("Balance");
    balance.value = m_state.wholeMoneyText(f.balance, base);
    balance.valueColor = m_primary;
    balance.emphasized = true;
    balance.uniformSize = false;
    balance.valueScale = 1.5;
    rows.append(balance);
    bool fxRows = false;
    for (const QString &code : f.currencies) {
        // The base currency has no rate to itself, so an invoice in the base currency alone gets
        // no rate rows.
        if (c.isBaseCurrency(code)) continue;
        const std::optional<Decimal> rate = c.fxRateForCurrency(code);
        TilloraDocumentDetail d;
        d.label = QStringLiteral("FX ") + code;
        // With base USD and code EUR this reads "1 USD = EUR " followed by the rate, so the rate
        // counts units of `code` for one unit of the base. A missing, zero or negative rate says
        // "Not available" and shows no misleading number.
        d.value = rate && rate->isPositive()
                      ? QStringLiteral("1 %1 = %2 %3")
                            .arg(base, code, SaleEditorText::grouped(*rate, 0, 4))
                      : QStringLiteral("Not available");
        d.labelScale = 0.86;
        d.valueScale = 0.86;
        rows.append(d);
        fxRows = true;
    }
    // The balance is closed off with a line only when rate rows follow it; otherwise it is the
    // last row and needs none.
    if (fxRows) {
        for (auto &r : rows)
            if (r.label == QStringLiteral("Balance")) r.dividerAfter = true;
    }
    return rows;
}

// Gives the sections in the order they are shown: customer, totals, notes, download. Totals need
// an invoice, and the download needs one that is not an offline draft. Each widget is taken from
// Kept where possible, so a redraw leaves the sections in place.
QList<TilloraDocumentSideSection> SaleEditorLayout::sideSections(const Actions &actions,
                                                                 Kept &kept) const
{
    QList<TilloraDocumentSideSection> sections;
    const bool readOnly = !canEdit();

    TilloraDocumentPartySummaryPanel::Fields party;
    party.name = shownCustomer(m_state.customer);
    // Without a customer each field is empty text, so the panel can be filled the same way for a
    // walk-in sale.
    const auto field = [this](const char *key) {
        return m_state.customer
                   ? lenient::toString(m_state.customer->value(QString::fromLatin1(key)))
                   : QString();
    };
    party.contactLine = field("email");
    party.secondContactLine = field("phone");
    const Decimal previous = SaleEditorPaymentNotes::customerPreviousBalanceUsd(m_state);
    party.infoLines = {QStringLiteral("Previous Balance ") +
                       m_state.moneyText(previous, m_state.currencies.baseCurrency)};
    party.documentLabel = QStringLiteral("Invoice");
    const QString number = m_state.invoiceNo.trimmed();
    party.documentNumber = number.isEmpty() ? QStringLiteral("Invoice") : number;
    if (!readOnly && actions.editInvoiceInfo) party.onEdit = actions.editInvoiceInfo;
    // The key tells only whether the panel can be edited, not by which callback. A kept panel goes
    // on using the callback it was built with, so editInvoiceInfo must not depend on the single
    // call that passed it.
    const QStringList partyKey{party.name,
                               party.contactLine.value_or(QString()),
                               party.secondContactLine.value_or(QString()),
                               party.infoLines.join(u'\n'),
                               party.documentLabel,
                               party.documentNumber,
                               party.onEdit ? QStringLiteral("edit") : QString()};
    if (!kept.party || kept.partyKey != partyKey) {
        kept.party = new TilloraDocumentPartySummaryPanel(party);
        kept.party->setObjectName(QStringLiteral("saleEditorCustomerCard"));
        kept.partyKey = partyKey;
    }
    sections.append({QString(), QString(), kept.party});

    if (m_state.hasInvoice()) {
        // The list is created once and then refilled on each call, so it needs no key: its rows
        // may change in number without a new widget.
        if (!kept.totals) {
            kept.totals = new TilloraDocumentDetailsList();
            kept.totals->setObjectName(QStringLiteral("saleEditorTotals"));
        }
        kept.totals->setRows(totalsRows());
        sections.append({QString(), QString(), kept.totals});
    }

    // The panel is replaced only when editing becomes allowed or forbidden. m_state.note is read
    // just at that moment; building the panel again for each change of the note would take the
    // field away from under the user's typing.
    if (!kept.notes || kept.notesEnabled != !readOnly) {
        kept.notes = new TilloraDocumentNotesPanel(m_state.note, !readOnly,
                                                   QStringLiteral("Add notes for this invoice..."));
        kept.notes->setObjectName(QStringLiteral("saleEditorNotes"));
        kept.notesEnabled = !readOnly;
    }
    sections.append({QStringLiteral("Invoice Notes"), QStringLiteral("sticky_note_2"), kept.notes});

    if (m_state.hasInvoice() && !m_state.isOfflineDraft()) {
        const bool enabled = !m_state.busy && !m_state.downloading && bool(actions.download);
        // Three cases come out of this: ready gives an empty entry and "on", a running download
        // "downloading" and an empty entry, and a busy editor two empty entries.
        const QStringList key{m_state.downloading ? QStringLiteral("downloading") : QString(),
                              enabled ? QStringLiteral("on") : QString()};
        // The button shows a download's progress in place: its block stays as it is laid out.
        if (!kept.download) {
            kept.download = buildDownloadMenu(actions);
        } else if (kept.downloadKey != key) {
            // Only the label and the callback of the existing button are changed. The button is
            // found by its object name, which must match the one set in buildDownloadMenu().
            if (auto *button = kept.download->findChild<TilloraButton *>(
                    QStringLiteral("saleEditorDownloadButton")))
                showDownloadState(button, actions);
        }
        kept.downloadKey = key;
        sections.append({QString(), QString(), kept.download});
    }
    return sections;
}

QWidget *SaleEditorLayout::buildDownloadMenu(const Actions &actions) const
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("saleEditorDownload"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *button = new TilloraButton(QString(), box);
    button->setObjectName(QStringLiteral("saleEditorDownloadButton"));
    button->setVariant(TilloraButtonVariant::outline);
    button->setIconName(QStringLiteral("download"));
    button->setButtonHeight(40);
    button->setToolTip(QStringLiteral("Download invoice"));
    // The button starts without a label and gets label and callback here, from the same method
    // that updates it later, so both ways lead to the same look.
    showDownloadState(button, actions);
    row->addWidget(button);
    row->addStretch(1);
    return box;
}

void SaleEditorLayout::showDownloadState(TilloraButton *button, const Actions &actions) const
{
    button->setLabel(m_state.downloading ? QStringLiteral("Downloading...")
                                         : QStringLiteral("Download Invoice"));
    const bool enabled = !m_state.busy && !m_state.downloading && bool(actions.download);
    if (!enabled) {
        // The empty callback disables the button, and also removes the earlier one, which would
        // otherwise still open the menu during a download.
        button->setOnPressed({});
        return;
    }
    // The callback is stored in the button it refers to, so it holds a guarded pointer. `download`
    // is a copy, because `actions` may be gone by the time of the press.
    QPointer<TilloraButton> guard(button);
    const auto download = actions.download;
    button->setOnPressed([guard, download] {
        if (!guard) return;
        auto *menu = new QMenu(guard);
        menu->setObjectName(QStringLiteral("saleEditorDownloadMenu"));
        // Each press creates a menu as a child of the button. Without this flag, closed menus
        // would pile up until the button itself is deleted.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const std::pair<const char *, const char *> choices[] = {{"PDF", "pdf"},
                                                                 {"PNG", "png"},
                                                                 {"PDF + Images", "pdf_images"},
                                                                 {"PNG + Images", "png_images"}};
        for (const auto &[label, value] : choices) {
            QAction *a = menu->addAction(QString::fromLatin1(label));
            a->setData(QString::fromLatin1(value));
            // The callback receives the short code and not the label: "PDF + Images" passes
            // "pdf_images". Labels can thus be reworded without touching the code that handles the
            // choice.
            const QString choice = QString::fromLatin1(value);
            QObject::connect(a, &QAction::triggered, menu,
                             [download, choice] { download(choice); });
        }
        menu->addSeparator();
        // The receipt entries use the same callback as the formats above, so whoever supplies
        // `download` must handle these two codes as well.
        const std::pair<const char *, const char *> receipt[] = {
            {"Save receipt as PDF", "receipt_pdf"}, {"Receipt printer...", "receipt_printer"}};
        for (const auto &[label, value] : receipt) {
            QAction *a = menu->addAction(QString::fromLatin1(label));
            a->setData(QString::fromLatin1(value));
            const QString choice = QString::fromLatin1(value);
            QObject::connect(a, &QAction::triggered, menu,
                             [download, choice] { download(choice); });
        }
        // popup() returns at once, so the menu has to live on the heap and outlast this call. It
        // opens at the button's lower left corner.
        menu->popup(guard->mapToGlobal(QPoint(0, guard->height())));
    });
}

// Links footer buttons to till keys for the tooltips in inputs() and for the key presses in
// SaleEditorKeys. Labels must match those in footerActions() letter by letter, in the narrow and
// the wide wording: "Approve", "Approve Invoice" and "Sync Draft" all lead to the same key. A
// label changed only there would leave its button without a key.
std::optional<TilloraTillKey> SaleEditorLayout::tillKeyOf(const TilloraDocumentAction &action)
{
    const QString &label = action.label;
    if (label == QStringLiteral("Add payment")) return TilloraTillKey::paymentNote;
    if (label == QStringLiteral("Add")) return TilloraTillKey::addItem;
    if (label == QStringLiteral("Approve") || label == QStringLiteral("Approve Invoice") ||
        label == QStringLiteral("Sync Draft"))
        return TilloraTillKey::approve;
    if (label == QStringLiteral("Back")) return TilloraTillKey::close;
    // The receipt button is called "Receipt" or "Print receipt" depending on the width, so its
    // object name is used, which is the same for both.
    if (action.objectName == QStringLiteral("printReceiptButton"))
        return TilloraTillKey::printReceipt;
    return std::nullopt;
}

QList<TilloraDocumentAction> SaleEditorLayout::footerActions(const Actions &actions) const
{
    const bool invoice = m_state.hasInvoice();
    const bool approved = m_state.isApprovedInvoice();
    const bool offline = m_state.isOfflineDraft();
    const bool hasLines = !m_state.rows.isEmpty();
    const bool busy = m_state.busy;
    const bool editable = invoice && canEdit();
    // The two settings flags exclude each other through `approved`, and approveLive and
    // syncOffline through `offline`. One settings button and one approve button are therefore
    // enough for all cases. Syncing a draft asks for the right to create, approving for the right
    // to approve.
    const bool draftSettings = invoice && !offline && !approved && hasLines && can("sales.create");
    const bool approvedSettings = invoice && approved && can("sales.approved.edit");
    const bool approveLive = invoice && !approved && !offline && can("sales.approve");
    const bool syncOffline = invoice && !approved && offline && can("sales.create");

    QList<TilloraDocumentAction> out;
    const auto action = [](const QString &label, const QString &icon, std::function<void()> f,
                           TilloraButtonVariant variant = TilloraButtonVariant::primary) {
        TilloraDocumentAction a;
        a.label = label;
        a.icon = icon;
        a.onPressed = std::move(f);
        a.variant = variant;
        return a;
    };
    // A receipt is of a sale made: approved, or kept on this device until it syncs.
    const bool receipt = invoice && (approved || offline) && hasLines && actions.printReceipt;
    const auto printReceipt = [&](bool compact) {
        auto a = action(compact ? QStringLiteral("Receipt") : QStringLiteral("Print receipt"),
                        QStringLiteral("receipt_long"), when(!busy, actions.printReceipt),
                        TilloraButtonVariant::outline);
        a.objectName = QStringLiteral("printReceiptButton");
        a.compact = compact;
        return a;
    };
    // The label is filled only for an offline draft. Otherwise each layout below puts in its own
    // wording, short or long.
    const QString approveLabel = offline ? QStringLiteral("Sync Draft") : QString();
    const QString approveIcon = offline ? QStringLiteral("sync") : QStringLiteral("verified");

    // Narrow and wide windows differ on purpose: compact buttons with short labels here, the
    // full row with Back and Create Invoice below.
    if (narrow()) {
        if (editable) {
            auto pay = action(QStringLiteral("Add payment"), QStringLiteral("payments"),
                              when(!busy, actions.openPaymentNotes));
            pay.compact = true;
            out.append(pay);
            auto add = action(QStringLiteral("Add"), QStringLiteral("add"),
                              when(!busy, actions.pickProduct));
            add.compact = true;
            out.append(add);
        }
        if (approveLive || syncOffline) {
            // Without lines the button stays visible but cannot be pressed: there is nothing to
            // approve or sync yet.
            auto a = action(offline ? approveLabel : QStringLiteral("Approve"), approveIcon,
                            when(!busy && hasLines, actions.approve));
            a.loading = busy;
            a.compact = true;
            out.append(a);
        }
        if (!invoice) {
            auto a = action(QStringLiteral("Create"), QStringLiteral("check"),
                            when(!busy, actions.create));
            a.loading = busy;
            a.compact = true;
            out.append(a);
        }
        if (receipt) out.append(printReceipt(true));
        // An invoice with nothing left to do here (approved, or read only) still has its way
        // back to the list.
        if (out.isEmpty() || (out.size() == 1 && receipt)) {
            // A single button counts as nothing to do only when it is the receipt. A lone "Create"
            // or "Approve" does not bring "Back" along.
            auto back = action(QStringLiteral("Back"), QStringLiteral("arrow_back"), actions.leave,
                               TilloraButtonVariant::outline);
            back.compact = true;
            out.append(back);
        }
        return out;
    }

    if (draftSettings || approvedSettings) {
        TilloraDocumentAction settings;
        settings.label = QStringLiteral("Invoice settings");
        settings.icon = QStringLiteral("settings");
        settings.leading = true;
        settings.objectName = QStringLiteral("invoiceSettingsButton");
        // Lists the three flags that the built button and its menu depend on; a further value used
        // by the builder belongs in here too.
        settings.builderKey = QVariantList{busy, approvedSettings, draftSettings};
        // The builder may run after this method has returned, so it gets copies of the callbacks
        // and flags and captures neither `this` nor `actions`.
        const auto unapprove = approvedSettings ? actions.unapprove : std::function<void()>();
        const auto quotation = draftSettings ? actions.convertToQuotation : std::function<void()>();
        settings.builder = [busy, approvedSettings, draftSettings, unapprove,
                            quotation](QWidget *parent) -> QWidget * {
            auto *button = new TilloraIconButton(QStringLiteral("settings"),
                                                 QStringLiteral("Invoice settings"), parent);
            button->setObjectName(QStringLiteral("invoiceSettingsButton"));
            button->setBoxSize(32);
            button->setGlyphSize(17);
            button->setEnabled(!busy);
            QPointer<TilloraIconButton> guard(button);
            button->setOnPressed([guard, approvedSettings, draftSettings, unapprove, quotation] {
                if (!guard) return;
                auto *menu = new QMenu(guard);
                menu->setObjectName(QStringLiteral("invoiceSettingsMenu"));
                menu->setAttribute(Qt::WA_DeleteOnClose);
                if (approvedSettings) {
                    QAction *a = menu->addAction(QStringLiteral("Unapprove Invoice"));
                    a->setData(QStringLiteral("unapprove"));
                    // An entry whose callback was not supplied is shown greyed out instead of
                    // being hidden, and nothing is connected to it.
                    a->setEnabled(bool(unapprove));
                    if (unapprove) QObject::connect(a, &QAction::triggered, menu, unapprove);
                }
                if (draftSettings) {
                    QAction *a = menu->addAction(QStringLiteral("Convert to Quotation"));
                    a->setData(QStringLiteral("quotation"));
                    a->setEnabled(bool(quotation));
                    if (quotation) QObject::connect(a, &QAction::triggered, menu, quotation);
                }
                menu->popup(guard->mapToGlobal(QPoint(0, guard->height())));
            });
            return button;
        };
        out.append(settings);
    }
    // In the wide footer "Back" is there in every state, and it does not look at the busy flag, so
    // the user can ask to leave while work is running.
    out.append(action(QStringLiteral("Back"), QStringLiteral("arrow_back"), actions.leave,
                      TilloraButtonVariant::outline));
    if (receipt) out.append(printReceipt(false));
    if (!invoice) {
        auto a = action(QStringLiteral("Create Invoice"), QStringLiteral("check"),
                        when(!busy, actions.create));
        a.loading = busy;
        out.append(a);
    }
    if (approveLive || syncOffline) {
        auto a = action(offline ? approveLabel : QStringLiteral("Approve Invoice"), approveIcon,
                        when(!busy && hasLines, actions.approve));
        // `loading` follows the busy flag whatever work is running, not just an approval.
        a.loading = busy;
        out.append(a);
    }
    return out;
}

TilloraDocumentEditorInputs SaleEditorLayout::inputs(const Actions &actions, Kept &kept) const
{
    TilloraDocumentEditorInputs in;
    const bool invoice = m_state.hasInvoice();
    const bool readOnly = !canEdit();
    in.kind = TilloraDocumentKind::salesInvoice;
    in.title = title();
    in.subtitle = subtitle();
    in.documentNumber = m_state.invoiceNo;
    in.status = m_state.documentStatus();
    // The lines take the kept route, which also marks the selected one.
    in.lines = documentLines(kept);
    // A kept widget that these inputs leave out is deleted by the editor: it is not offered again.
    // On every width: where no rail fits beside the lines they open from "Invoice Details".
    if (invoice)
        in.sideSections = sideSections(actions, kept);
    else
        kept.party.clear();
    if (invoice && !compact())
        in.itemsHeaderInfo = keptHeaderInfo(kept);
    else
        kept.headerInfo.clear();
    // In a compact layout neither the header details nor the items footer is offered. The pointer
    // is cleared for each reason keptItemsFooter() has to return nothing: no invoice, no right to
    // edit, or a narrow window.
    in.itemsFooter = invoice && !compact() ? keptItemsFooter(actions, kept) : nullptr;
    if (!in.itemsFooter) kept.itemsFooter.clear();
    in.footerActions = footerActions(actions);
    // Each action a till key reaches names its key.
    for (TilloraDocumentAction &a : in.footerActions)
        if (const auto key = tillKeyOf(a); key && !a.tooltip)
            a.tooltip = TilloraTillKeys::tooltip(a.label, *key);
    in.onBack = actions.leave;
    // Adding is switched off while busy by an empty callback. The line callbacks below are set
    // whenever editing is allowed, and the busy state reaches the editor separately through
    // in.busy.
    in.onAddItem = when(invoice && !readOnly && !m_state.busy, actions.pickProduct);
    // For a read-only invoice the line callbacks stay unset, so the lines have nothing to call
    // even if a control were shown.
    if (!readOnly) {
        in.onEditLine = actions.openLine;
        in.onEditLineField = actions.editLineField;
        in.onRemoveLine = actions.removeLine;
        in.onChangeLineCurrency = actions.changeLineCurrency;
    }
    in.lineCurrencyOptions = m_state.currencies.lineCurrencies();
    in.addItemLabel = QStringLiteral("Add Item");
    in.addItemTooltip = TilloraTillKeys::tooltip(in.addItemLabel, TilloraTillKey::addItem);
    in.emptyItemsText = invoice ? QStringLiteral("No items added yet.")
                                : QStringLiteral("Create the invoice before adding items.");
    in.readOnly = readOnly;
    in.busy = m_state.busy;
    in.isNewDocument = !invoice;
    in.addItemInHeader = false;
    // A narrow window has its own "Add" among the footer actions, so the editor's button is left
    // out there to avoid offering it twice.
    in.showFooterAddItem = invoice && !readOnly && !narrow();
    in.wideFooterAddButton = true;
    in.stripedRows = false;
    in.allowCompactLayout = true;
    in.invoiceConcept = true;
    // Before the invoice exists the compact footer stays off even in a narrow window, where
    // "Create" is the only action.
    in.compactFooter = invoice && narrow();
    in.maxContentWidth = 2200;
    in.itemsFlex = 5;
    in.sideRailFlex = 1;
    return in;
}

} // namespace mirvanto
