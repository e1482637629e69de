/*
 * Shows two tabs, quotations and special items, under one search box, and reloads each list from
 * SalesServiceApi. A load takes a ticket, sets its loading flag, redraws, awaits the rows, then
 * stores either rows or an error and redraws again; a result whose ticket is no longer current is
 * dropped. The redraw methods build a tab's content anew from the members alone, so state has to
 * be set before they are called. Creating an entry or changing an item's status ends in a reload
 * of the list concerned, not in an edit of the rows held here.
 */
#include "features/admin/sales/quotations/quotations_special_items_screen.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/quotations/quotation_palette.h"
#include "features/admin/sales/quotations/special_item_dialogs.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace mirvanto {

namespace {

// The text rule of this screen: trimmed text, the fallback when empty.
QString str(const QJsonValue &v, const QString &fallback = QStringLiteral("-"))
{
    // Undefined and null skip the text conversion and count as empty, and so does a text of blanks
    // only, since the test comes after trimming.
    const QString t = v.isUndefined() || v.isNull() ? QString() : lenient::textForm(v).trimmed();
    return t.isEmpty() ? fallback : t;
}

// Numbers here are read as plain decimals: a text with thousands commas reads as 0.
Decimal number(const QJsonValue &v)
{
    return lenient::toDecimal(v);
}

// Gives the text kept in the error members and shown after the prefix of an error message. Callers
// pass std::current_exception(), which is set only while a catch block is running.
QString failure(std::exception_ptr e)
{
    return tilloraErrorMessage(e, QStringLiteral("Something went wrong."));
}

// Builds one row card: two lines of text on the left, then the optional right text and menu. An
// empty right text adds no label and a null menu adds nothing, so the quotation rows use the same
// card without a button.
QWidget *rowShell(const QString &first, const QString &second, const QString &right, QWidget *menu,
                  QWidget *parent)
{
    auto *card = new QWidget(parent);
    // The sheet below selects by this name, which keeps the border and background off the labels
    // inside the card.
    card->setObjectName(QStringLiteral("specialRow"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The colours are read inside the function, not captured, so each run of it gives those of the
    // theme then in force.
    module_kit::themedSheet(card, [] {
        const QColor shade = quotation_palette::kShade;
        return QStringLiteral("#specialRow { background: %1; border: 1px solid rgba(%2,%3,%4,0.08);"
                              " border-radius: 8px; }")
            .arg(DocumentTheme::current().surface.name())
            .arg(shade.red())
            .arg(shade.green())
            .arg(shade.blue());
    });
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(12, 10, 12, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *a = new QLabel(first, card);
    a->setObjectName(QStringLiteral("specialRowFirst"));
    a->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(a);
    auto *b = new QLabel(second, card);
    b->setObjectName(QStringLiteral("specialRowSecond"));
    module_kit::themedSheet(b, [] {
        return QStringLiteral("font-size: 12px; color: %1;")
            .arg(quotation_palette::specialRowDetail().name());
    });
    texts->addWidget(b);
    h->addLayout(texts, 1);
    if (!right.isEmpty()) {
        auto *r = new QLabel(right, card);
        r->setObjectName(QStringLiteral("specialRowRight"));
        r->setStyleSheet(QStringLiteral("font-weight: 700;"));
        r->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(r);
    }
    // Adding the button to the card's layout makes it a child of the card, so it is deleted
    // together with its row.
    if (menu) h->addWidget(menu);
    return card;
}

// Empties a list before it is drawn again. takeAt hands over the layout item but does not delete
// the widget it holds, so both are deleted here; without that the old rows would stay on the page
// as children outside the layout.
void clearBox(QVBoxLayout *box)
{
    while (QLayoutItem *item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

// Returns first line, second line and right text, in the order rowShell takes them. The plain
// customer name is used only when the display name is absent or null; an empty display name shows
// as "-". Without a quote number, and with customer "Shop" and status "SENT", the lines are
// "Quotation" and "Shop • SENT".
QStringList QuotationsSpecialItemsScreen::quoteTexts(const QJsonObject &row, const QString &total)
{
    const QJsonValue display = row.value(QStringLiteral("customer_name_display"));
    const QJsonValue customer = display.isUndefined() || display.isNull()
                                    ? row.value(QStringLiteral("customer_name"))
                                    : display;
    return {str(row.value(QStringLiteral("quote_no")), QStringLiteral("Quotation")),
            str(customer) + QStringLiteral(" • ") + str(row.value(QStringLiteral("status"))),
            total};
}

// A quantity "3" with unit "box" and status "NEEDED" gives "Qty 3 box • NEEDED". Unit and supplier
// fall back to an empty text instead of "-", and an empty supplier makes rowShell leave out the
// right label.
QStringList QuotationsSpecialItemsScreen::itemTexts(const QJsonObject &row)
{
    return {str(row.value(QStringLiteral("item_name"))),
            QStringLiteral("Qty ") + str(row.value(QStringLiteral("qty_needed"))) +
                QLatin1Char(' ') + str(row.value(QStringLiteral("uom")), QString()) +
                QStringLiteral(" • ") + str(row.value(QStringLiteral("status"))),
            str(row.value(QStringLiteral("expected_supplier")), QString())};
}

// Builds the search row and both tabs before the first redraw, because the redraw methods need
// m_tabs and the two boxes.
QuotationsSpecialItemsScreen::QuotationsSpecialItemsScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quotationsSpecialItemsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    auto *search = new QHBoxLayout;
    TilloraTextField::Options o;
    o.hint = QStringLiteral("Search");
    o.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true, nullptr);
    m_search = new TilloraTextField(o, this);
    m_search->setObjectName(QStringLiteral("specialSearch"));
    // The task returned by fetchAll is dropped here and by the refresh button; a QCoro coroutine
    // starts at once and runs on without its task object.
    connect(m_search, &TilloraTextField::submitted, this, [this] { fetchAll(); });
    search->addWidget(m_search, 1);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { fetchAll(); }, this);
    refresh->setObjectName(QStringLiteral("specialRefresh"));
    search->addWidget(refresh);
    column->addLayout(search);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("specialTabs"));
    // Builds one tab page with its button and scroll area. The box parameter is a reference to the
    // member, so the call itself sets m_quotesBox or m_itemsBox. The page has no parent until
    // addTab takes it over.
    const auto tab = [](const QString &buttonLabel, const QString &icon, const QString &name,
                        std::function<void()> onNew, QVBoxLayout *&box) {
        auto *page = new QWidget;
        auto *v = new QVBoxLayout(page);
        auto *top = new QHBoxLayout;
        top->addStretch(1);
        auto *button = new TilloraButton(buttonLabel, std::move(onNew),
                                         TilloraButtonVariant::primary, icon, page);
        button->setObjectName(name);
        top->addWidget(button);
        v->addLayout(top);
        auto *scroll = new QScrollArea(page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        auto *outer = new QVBoxLayout(content);
        // The rows get a box of their own inside the outer layout, so clearBox removes them and
        // leaves the spacing and stretch below in place.
        box = new QVBoxLayout;
        box->setSpacing(8);
        outer->addLayout(box);
        outer->addSpacing(90);
        outer->addStretch(1);
        scroll->setWidget(content);
        v->addWidget(scroll, 1);
        return page;
    };
    // The order of the two addTab calls matters: redrawQuotes takes its page from index 0 and
    // redrawItems from index 1.
    m_tabs->addTab(tab(
                       QStringLiteral("New Quotation"), QStringLiteral("request_quote"),
                       QStringLiteral("specialNewQuotation"), [this] { newQuotation(); },
                       m_quotesBox),
                   QStringLiteral("Quotations"));
    m_tabs->addTab(tab(
                       QStringLiteral("New Item"), QStringLiteral("add_shopping_cart"),
                       QStringLiteral("specialNewItem"), [this] { newSpecialItem(); }, m_itemsBox),
                   QStringLiteral("Special Items"));
    column->addWidget(m_tabs, 1);
    // Only the quotation rows carry money converted for display, so the items need no redraw here.
    TilloraCurrencyDisplayScope::watch(this, [this] { redrawQuotes(); });
    // Both loading flags start out true, so these first draws show loading panels and not the
    // "found" texts for empty lists.
    redrawQuotes();
    redrawItems();
    fetchAll();
}

QuotationsSpecialItemsScreen::~QuotationsSpecialItemsScreen() = default;

void QuotationsSpecialItemsScreen::showError(const QString &text)
{
    showTilloraError(this, text);
}

// Both loads are started before either is awaited, so they run side by side. Each catches its own
// failure, so one failing list does not keep the other from showing.
QCoro::Task<> QuotationsSpecialItemsScreen::fetchAll()
{
    auto quotes = fetchQuotes();
    auto items = fetchSpecialItems();
    co_await std::move(quotes);
    co_await std::move(items);
}

// Loads the quotations for the current search text. The loading panel replaces the rows on screen
// meanwhile, but m_quotes keeps them until new ones arrive.
QCoro::Task<> QuotationsSpecialItemsScreen::fetchQuotes()
{
    QPointer<QuotationsSpecialItemsScreen> self(this);
    const int ticket = m_quoteLoads.next();
    m_quotesLoading = true;
    redrawQuotes();
    // Read before the await, so the request carries the text as it was when the load began.
    const QString search = m_search->text();
    try {
        const QList<QJsonObject> rows = co_await SalesServiceApi::listQuotations(search);
        // The screen may be destroyed during the await, so self has to be tested before the member
        // m_quoteLoads is touched.
        if (!self || !m_quoteLoads.isCurrent(ticket)) co_return;
        m_quotes = rows;
        m_quotesError.reset();
    } catch (...) {
        if (!self || !m_quoteLoads.isCurrent(ticket)) co_return;
        // m_quotes is left alone, so rows from an earlier load come back after a failure and the
        // message is the only sign of it.
        m_quotesError = failure(std::current_exception());
        showError(QStringLiteral("Quotations failed: ") + *m_quotesError);
    }
    if (!self || !m_quoteLoads.isCurrent(ticket)) co_return;
    // Reached only by the latest load. An overtaken one returns earlier and leaves the flag set
    // for the load that replaced it.
    m_quotesLoading = false;
    redrawQuotes();
}

// Works as fetchQuotes does, but with its own ticket counter, so reloading one list never discards
// a running load of the other.
QCoro::Task<> QuotationsSpecialItemsScreen::fetchSpecialItems()
{
    QPointer<QuotationsSpecialItemsScreen> self(this);
    const int ticket = m_itemLoads.next();
    m_itemsLoading = true;
    redrawItems();
    const QString search = m_search->text();
    try {
        const QList<QJsonObject> rows = co_await SalesServiceApi::listSpecialOrderItems(search);
        if (!self || !m_itemLoads.isCurrent(ticket)) co_return;
        m_items = rows;
        m_itemsError.reset();
    } catch (...) {
        if (!self || !m_itemLoads.isCurrent(ticket)) co_return;
        m_itemsError = failure(std::current_exception());
        showError(QStringLiteral("Special items failed: ") + *m_itemsError);
    }
    if (!self || !m_itemLoads.isCurrent(ticket)) co_return;
    m_itemsLoading = false;
    redrawItems();
}

// The row and status are taken by value because the coroutine outlives the call, while a reload
// may replace m_items in the meantime.
QCoro::Task<> QuotationsSpecialItemsScreen::setItemStatus(QJsonObject row, QString status)
{
    QPointer<QuotationsSpecialItemsScreen> self(this);
    const QJsonValue idValue = row.value(QStringLiteral("id"));
    // The id must be a JSON number without a fraction: 12 goes on, while 12.5, the text "12" or a
    // missing id ends here without a request or message.
    if (!idValue.isDouble() || idValue.toDouble() != std::trunc(idValue.toDouble())) co_return;
    try {
        co_await SalesServiceApi::updateSpecialOrderItemStatus(qint64(idValue.toDouble()), status);
    } catch (...) {
        // The list stays as it was; the user is told why the status did not change.
        if (self)
            showError(QStringLiteral("Status update failed: ") + failure(std::current_exception()));
        co_return;
    }
    // The new status is not written into m_items; it appears once the reload brings the row back.
    if (self) co_await fetchSpecialItems();
}

QCoro::Task<> QuotationsSpecialItemsScreen::newQuotation()
{
    QPointer<QuotationsSpecialItemsScreen> self(this);
    auto *dialog = new SpecialItemsFormDialog(this, SpecialItemsFormDialog::Kind::quotation);
    const int result = co_await awaitDialog(dialog);
    // Reloads the quotations only after an accepted dialog; a cancelled one leaves the list as it
    // is. The screen may have gone while the dialog was open, hence the test of self.
    if (self && result == QDialog::Accepted) co_await fetchQuotes();
}

QCoro::Task<> QuotationsSpecialItemsScreen::newSpecialItem()
{
    QPointer<QuotationsSpecialItemsScreen> self(this);
    auto *dialog = new SpecialItemsFormDialog(this, SpecialItemsFormDialog::Kind::specialItem);
    const int result = co_await awaitDialog(dialog);
    if (self && result == QDialog::Accepted) co_await fetchSpecialItems();
}

// Draws exactly one of four states, tested in this order: loading, failed with no rows, empty,
// rows. Loading comes first so that an old error or an empty list does not show during a new load.
void QuotationsSpecialItemsScreen::redrawQuotes()
{
    if (!m_quotesBox) return;
    clearBox(m_quotesBox);
    QWidget *page = m_tabs->widget(0);
    if (m_quotesLoading) {
        m_quotesBox->addWidget(new TilloraLoadingPanel(QString(), 120, page));
        return;
    }
    // With rows still held from an earlier load this is skipped and those rows are drawn instead
    // of the failure panel.
    if (m_quotes.isEmpty() && m_quotesError) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load quotations"), 160, page);
        failed->setObjectName(QStringLiteral("specialQuotesFailure"));
        failed->setMessage(*m_quotesError);
        QPointer<QuotationsSpecialItemsScreen> self(this);
        failed->setOnRetry([self] {
            if (self) self->fetchQuotes();
        });
        m_quotesBox->addWidget(failed);
        return;
    }
    if (m_quotes.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No quotations found."), page);
        empty->setObjectName(QStringLiteral("specialQuotesEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_quotesBox->addWidget(empty);
        return;
    }
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    for (const QJsonObject &row : m_quotes) {
        // The total is handed over as an amount in the base currency and turned into display text
        // at draw time, which is why a currency change needs only a redraw and no new load.
        const QStringList t = quoteTexts(
            row, display.moneyFromBase(number(row.value(QStringLiteral("total_usd"))), true));
        m_quotesBox->addWidget(rowShell(t[0], t[1], t[2], nullptr, page));
    }
}

// Follows the same order of states as redrawQuotes and gives every item row a status menu.
void QuotationsSpecialItemsScreen::redrawItems()
{
    if (!m_itemsBox) return;
    clearBox(m_itemsBox);
    QWidget *page = m_tabs->widget(1);
    if (m_itemsLoading) {
        m_itemsBox->addWidget(new TilloraLoadingPanel(QString(), 120, page));
        return;
    }
    if (m_items.isEmpty() && m_itemsError) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load special items"), 160, page);
        failed->setObjectName(QStringLiteral("specialItemsFailure"));
        failed->setMessage(*m_itemsError);
        QPointer<QuotationsSpecialItemsScreen> self(this);
        failed->setOnRetry([self] {
            if (self) self->fetchSpecialItems();
        });
        m_itemsBox->addWidget(failed);
        return;
    }
    if (m_items.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No items found."), page);
        empty->setObjectName(QStringLiteral("specialItemsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_itemsBox->addWidget(empty);
        return;
    }
    QPointer<QuotationsSpecialItemsScreen> self(this);
    for (const QJsonObject &row : m_items) {
        auto *menuButton = new QToolButton(page);
        menuButton->setObjectName(QStringLiteral("specialStatusMenu"));
        menuButton->setText(QStringLiteral("⋮"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        // QToolButton::setMenu does not take ownership, so the button is made the menu's parent
        // and the menu goes when the row does.
        auto *menu = new QMenu(menuButton);
        // The first text of each pair is the label, the second the value sent to the service. All
        // four are offered whatever the item's present status is.
        const QList<QPair<QString, QString>> statuses = {
            {QStringLiteral("Needed"), QStringLiteral("NEEDED")},
            {QStringLiteral("Ordered"), QStringLiteral("ORDERED")},
            {QStringLiteral("Received"), QStringLiteral("RECEIVED")},
            {QStringLiteral("Cancelled"), QStringLiteral("CANCELLED")}};
        for (const auto &[label, value] : statuses) {
            QAction *a = menu->addAction(label);
            a->setData(value);
            const QString v = value;
            // The row is captured as a copy, since the loop's reference points into m_items, which
            // a later load replaces.
            QObject::connect(a, &QAction::triggered, menu, [self, row, v] {
                if (self) self->setItemStatus(row, v);
            });
        }
        menuButton->setMenu(menu);
        const QStringList t = itemTexts(row);
        m_itemsBox->addWidget(rowShell(t[0], t[1], t[2], menuButton, page));
    }
}

} // namespace mirvanto
