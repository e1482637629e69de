/*
 * Shows the quotations with a search field, summary figures, local paging and per-row actions.
 * fetch() replaces m_rows with what the service returns, and redraw() then builds the whole
 * content widget anew from the members, as a table from 900 pixels up and as a card list below
 * that. The business currency settings load separately and may arrive before or after the rows, so
 * either result asks for its own redraw. Opening or deleting a quotation ends in another fetch()
 * instead of an edit of m_rows. The coroutines hold a QPointer to the screen and test it after a
 * wait, because the screen may be gone by the time the answer comes.
 */
#include "features/admin/sales/quotations/quotation_list_screen.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/documents/invoice_pdf.h"
#include "features/admin/sales/quotations/quotation_editor_state.h"
#include "features/admin/sales/quotations/quotation_list_summary.h"
#include "features/admin/sales/quotations/quotation_palette.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace mirvanto {

namespace {

using quotation_palette::kGreen;
using quotation_palette::kOrange;
using quotation_palette::kRed;

// The default "-" is more than decoration: buildList() compares the valid_until text with it to
// decide whether to show that line, so the two must change together.
QString text(const QJsonValue &v, const QString &fallback = QStringLiteral("-"))
{
    return QuotationEditorState::str(v, fallback);
}

// Gives the one form in which statuses are compared here: " sent " becomes "SENT", and a blank
// status becomes "DRAFT". A quotation without a status is therefore handled as a draft, deletion
// included.
QString normalizedStatus(const QString &status)
{
    const QString s = status.trimmed().toUpper();
    return s.isEmpty() ? QStringLiteral("DRAFT") : s;
}

// Counts the entries of the row's own items array. A missing, null or differently typed value
// counts as 0, so the cell still shows a number.
int itemCount(const QJsonObject &row)
{
    const QJsonValue items = row.value(QStringLiteral("items"));
    return items.isArray() ? int(items.toArray().size()) : 0;
}

QString rgba(const QColor &c, double alpha)
{
    // The alpha is a fraction from 0 to 1, as in rgba(10,20,30,0.14). arg() writes it with a
    // decimal point whatever the user's locale, which keeps it apart from the commas between the
    // values.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// A row that opens its quotation on a double click (table) or a click (narrow list).
class RowShell : public QWidget
{
public:
    // The callback is kept for the life of the row, which a redraw ends. The callers therefore
    // capture a QPointer to the screen and their own copy of the JSON row, not a reference into
    // m_rows.
    RowShell(std::function<void()> open, bool singleClick, QWidget *parent)
        : QWidget(parent)
        , m_open(std::move(open))
        , m_singleClick(singleClick)
    {
        // A QWidget subclass paints its style sheet background only with this attribute; without
        // it the table rows would lose their fill and bottom line.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // In single-click mode the release handler does the opening, so this one must stay out of
        // it.
        if (!m_singleClick && m_open) m_open();
        QWidget::mouseDoubleClickEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only the left button opens the quotation; releasing another button goes straight to the
        // base class.
        if (m_singleClick && m_open && event->button() == Qt::LeftButton) m_open();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_open;
    bool m_singleClick;
};

// Builds the text cells of both the table and the narrow list, so a change here shows in both
// layouts.
QLabel *cellLabel(const QString &value, QWidget *parent, bool bold = false,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(value, parent);
    l->setAlignment(align);
    if (bold) l->setStyleSheet(QStringLiteral("font-weight: 600;"));
    l->setToolTip(QStringLiteral("Double click to open quotation"));
    // Mouse events pass through the label to the widget beneath, so a click on the text counts as
    // a click on the row.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

// ---- Readers -------------------------------------------------------------------------------

QString QuotationListScreen::customerName(const QJsonObject &row)
{
    // customer_name_display wins unless it is absent or JSON null. An empty string is neither, so
    // it does not lead on to customer_name.
    const QJsonValue display = row.value(QStringLiteral("customer_name_display"));
    const QJsonValue v = display.isUndefined() || display.isNull()
                             ? row.value(QStringLiteral("customer_name"))
                             : display;
    // quotationInitials() compares against this exact wording to recognise a quotation without a
    // customer; change both together.
    return text(v, QStringLiteral("Walk-in Customer"));
}

// Takes the first letter of the first and of the last word: "Blue River Trading" gives "BT", a
// single word gives one letter. Walk-in quotations would all share the same letters, so they use
// the quote number instead.
QString QuotationListScreen::quotationInitials(const QJsonObject &row)
{
    QString source = customerName(row);
    if (source == QStringLiteral("Walk-in Customer")) {
        source = text(row.value(QStringLiteral("quote_no")), QStringLiteral("Quotation"));
        for (QChar &c : source) {
            // Punctuation in a quote number becomes a space and so splits words: "QT-0042" turns
            // into "QT 0042" and gives "Q0". Customer names do not go through this, so their
            // non-ASCII letters are kept.
            const bool keep = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char(' ');
            if (!keep) c = QLatin1Char(' ');
        }
    }
    const QStringList parts =
        source.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Reached when nothing but blanks is left, for example from a quote number of "--";
    // parts.first() below needs at least one entry.
    if (parts.isEmpty()) return QStringLiteral("Q");
    QString out = parts.first().left(1);
    if (parts.size() >= 2) out += parts.last().left(1);
    return out.toUpper();
}

// Decides whether a quotation may be deleted, both in the row menu and in confirmDelete(). A blank
// status passes, but an unknown one does not, although statusLabel() also calls that one "Draft".
bool QuotationListScreen::isDraftStatus(const QString &status)
{
    return normalizedStatus(status) == QStringLiteral("DRAFT");
}

// Any status not listed reads "Draft". The label is thus no proof of a draft: "PENDING" shows
// "Draft" but fails isDraftStatus(), so its menu has no Delete.
QString QuotationListScreen::statusLabel(const QString &status)
{
    const QString s = normalizedStatus(status);
    if (s == QStringLiteral("ACCEPTED")) return QStringLiteral("Accepted");
    if (s == QStringLiteral("SENT")) return QStringLiteral("Sent");
    if (s == QStringLiteral("CANCELLED")) return QStringLiteral("Cancelled");
    if (s == QStringLiteral("EXPIRED")) return QStringLiteral("Expired");
    return QStringLiteral("Draft");
}

// Follows the same cases as statusLabel(), with orange for drafts and unknown statuses alike. A
// new status needs an entry in both. The caller passes the primary colour because it depends on
// the theme, while the others are fixed.
QColor QuotationListScreen::statusTone(const QString &status, const QColor &primary)
{
    const QString s = normalizedStatus(status);
    if (s == QStringLiteral("ACCEPTED")) return kGreen;
    if (s == QStringLiteral("SENT")) return primary;
    if (s == QStringLiteral("CANCELLED") || s == QStringLiteral("EXPIRED")) return kRed;
    return kOrange;
}

// ---- Screen --------------------------------------------------------------------------------

QuotationListScreen::QuotationListScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quotationListScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(24, 0, 24, 0);
    controls->setSpacing(12);
    TilloraTextField::Options o;
    o.label = QStringLiteral("Search");
    o.hint = QStringLiteral("Quotation number or customer");
    o.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true, nullptr);
    auto *clear = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Clear"), nullptr);
    clear->setObjectName(QStringLiteral("quotationSearchClear"));
    clear->setBoxSize(28);
    o.suffixIcon = clear;
    m_search = new TilloraTextField(o, this);
    m_search->setObjectName(QStringLiteral("quotationSearch"));
    // The search runs when the text is submitted, not while typing, so the list may differ from
    // what the field shows until then.
    connect(m_search, &TilloraTextField::submitted, this, [this] { fetch(); });
    // Emptying the field alone would leave the old result on screen, so the clear button also
    // loads again.
    clear->setOnPressed([this] {
        m_search->setText(QString());
        fetch();
    });
    controls->addWidget(m_search, 1);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { fetch(); }, this);
    refresh->setObjectName(QStringLiteral("quotationRefresh"));
    refresh->setBoxSize(48);
    refresh->setGlyphSize(20);
    controls->addWidget(refresh);
    column->addLayout(controls);

    m_bar = new TilloraLoadingBar(2, std::nullopt, this);
    m_bar->setObjectName(QStringLiteral("quotationLoadingBar"));
    m_bar->hide();
    column->addWidget(m_bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("quotationScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    // This holder lies outside the scroll area, so in the narrow layout the pager stays in view
    // while the cards scroll. redraw() empties and refills it; in the wide layout it stays empty.
    m_pinnedPager = new QWidget(this);
    m_pinnedBox = new QVBoxLayout(m_pinnedPager);
    m_pinnedBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pinnedPager);

    // The button is in no layout. It floats over the list, and placeNewButton() must set its size
    // and position after each change of the screen's size.
    m_new = new TilloraButton(
        QStringLiteral("New Quotation"), [this] { openEditor(); }, TilloraButtonVariant::primary,
        QStringLiteral("add"), this);
    m_new->setObjectName(QStringLiteral("quotationNew"));
    m_new->setExpanded(true);

    // The totals and some headings are written in the display currency, so a change of it needs
    // the content built again.
    TilloraCurrencyDisplayScope::watch(this, [this] { scheduleRedraw(); });
    // The summary, rows and cards are painted in the theme's colours: again after a switch, and
    // only then (a redraw replaces the whole list).
    const auto themeKey = [] {
        // The names of three theme colours joined into one string stand for the theme; a switch
        // that leaves these three alone counts as no change.
        const DocumentTheme theme = DocumentTheme::current();
        return theme.surface.name() + theme.muted.name() + theme.primary.name();
    };
    // The last drawn key sits behind a shared pointer because it must last from one call to the
    // next, and a lambda that is not mutable can still change what the pointer refers to.
    followTheme(this, [this, themeKey, drawnFor = std::make_shared<QString>(themeKey())] {
        if (*drawnFor == themeKey()) return;
        *drawnFor = themeKey();
        redraw();
    });
    // Drawing first gives the scroll area its content before any answer arrives. The two loads are
    // QCoro tasks, which start at once and run on when the returned task is dropped, so neither
    // waits for the other.
    redraw();
    loadBusinessSettings();
    fetch();
}

QuotationListScreen::~QuotationListScreen() = default;

// Reads the business's base and enabled currencies for the summaries. A failure is swallowed:
// m_base and m_enabled keep their values, and the list goes on loading without a message.
QCoro::Task<> QuotationListScreen::loadBusinessSettings()
{
    QPointer<QuotationListScreen> self(this);
    try {
        const TilloraBusinessCurrencySettings settings =
            co_await TilloraCurrencies::businessSettings();
        if (!self) co_return;
        const QString base = settings.baseCurrency.trimmed().toUpper();
        QStringList enabled;
        // Codes are trimmed and put in upper case so that they compare equal to the base code, and
        // blank entries are dropped.
        for (const QString &c : settings.enabledCurrencies) {
            const QString code = c.trimmed().toUpper();
            if (!code.isEmpty()) enabled << code;
        }
        // The base currency is in the list even when the settings leave it out: base " usd " with
        // enabled "eur" and "" gives USD, EUR. A blank base adds nothing.
        if (!base.isEmpty() && !enabled.contains(base)) enabled.prepend(base);
        m_base = base;
        m_enabled = enabled;
        scheduleRedraw();
    } catch (...) {
    }
}

// Loads the rows for the text in the search field. It may be called again while an earlier load is
// still running; the newest call decides what is shown.
QCoro::Task<> QuotationListScreen::fetch()
{
    QPointer<QuotationListScreen> self(this);
    // The ticket marks this load as the current one. If a slow search is overtaken by a second,
    // the first finds its ticket outdated and leaves without touching the rows, the error or
    // m_loading, which by then belong to the second.
    const int ticket = m_loads.next();
    m_loading = true;
    // Lets the loading state show while the request runs: the thin bar when there are rows
    // already, otherwise the loading panel.
    scheduleRedraw();
    // The text is read before the wait, so typing during the load does not alter the request.
    const QString search = m_search->text().trimmed();
    try {
        const QList<QJsonObject> rows = co_await SalesServiceApi::listQuotations(search);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_rows = rows;
        // The new result may have fewer pages than the old one, so the view starts again at the
        // first page.
        m_page = 1;
        m_loadError.reset();
    } catch (...) {
        // An outdated load must stay silent when it fails too; otherwise its error would appear
        // over the result of a newer search.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // The rows of the last good load stay; the failure shows beside them, with Retry.
        m_loadError =
            tilloraErrorMessage(std::current_exception(), QStringLiteral("Something went wrong."));
        showTilloraError(this, QStringLiteral("Quotations failed: ") + *m_loadError);
    }
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    // Cleared before redraw(), which shows the failure panel and the empty message only when no
    // load is running.
    m_loading = false;
    redraw();
}

// Rounds up, so a part-filled last page counts: with a page size of 10, 21 rows give (21 + 9) / 10
// = 3. An empty list still has one page, which keeps the range 1 to totalPages() valid for
// goToPage().
int QuotationListScreen::totalPages() const
{
    if (m_rows.isEmpty()) return 1;
    return int((m_rows.size() + kPageSize - 1) / kPageSize);
}

// Zero-based index of the first row on the page, kept within the list even if m_page lies beyond
// its end.
int QuotationListScreen::pageStartIndex() const
{
    if (m_rows.isEmpty()) return 0;
    return qBound(0, (m_page - 1) * kPageSize, int(m_rows.size()));
}

// Index just past the last row on the page. With a page size of 10 and 21 rows, page 3 runs from
// 20 to 21 and holds one row.
int QuotationListScreen::pageEndIndex() const
{
    if (m_rows.isEmpty()) return 0;
    return qMin(pageStartIndex() + kPageSize, int(m_rows.size()));
}

QList<QJsonObject> QuotationListScreen::pagedRows() const
{
    return m_rows.mid(pageStartIndex(), pageEndIndex() - pageStartIndex());
}

// Out-of-range pages are pulled back to the nearest valid one. Asking for the page already shown
// does nothing, which spares a rebuild of the list.
void QuotationListScreen::goToPage(int page)
{
    const int clamped = qBound(1, page, totalPages());
    if (clamped == m_page) return;
    m_page = clamped;
    redraw();
}

// Page numbers for the pager, at most five, with the current page in the middle where possible. Of
// 10 pages, page 2 gives 1 to 5 and page 6 gives 4 to 8.
QList<int> QuotationListScreen::pageWindow() const
{
    const int pages = totalPages();
    const int visible = qMin(pages, 5);
    int first = m_page > 3 ? m_page - 2 : 1;
    // Near the end the window slides back to stay full: page 10 of 10 starts at 8, and 8 + 5 - 1
    // is past 10, so it starts at 6 and shows 6 to 10.
    if (first + visible - 1 > pages) first = pages - visible + 1;
    QList<int> out;
    for (int i = 0; i < visible; ++i)
        out << first + i;
    return out;
}

// Turns the zero-based start into a count from one; the end index is exclusive and so already
// reads as the last row's number. An empty list gives "Showing 0 to 0 of 0 quotations".
QString QuotationListScreen::pagerText() const
{
    return QStringLiteral("Showing %1 to %2 of %3 quotations")
        .arg(m_rows.isEmpty() ? 0 : pageStartIndex() + 1)
        .arg(pageEndIndex())
        .arg(m_rows.size());
}

// The single switch between the two layouts. The pager's place, the button's size and the kind of
// list all depend on it, so they must keep asking here instead of testing the width themselves.
bool QuotationListScreen::isNarrow() const
{
    return width() < 900;
}

// Opens the editor and reloads the list once the pushed page is done, whether or not anything was
// saved. The reload also returns the list to page 1.
QCoro::Task<> QuotationListScreen::openEditor(std::optional<QJsonObject> row)
{
    QPointer<QuotationListScreen> self(this);
    QVariantMap args;
    if (row) {
        // The argument is set only when the row has a usable id; without a row, as from the New
        // button, the editor is opened with no arguments.
        if (const auto id = QuotationEditorState::asInt(row->value(QStringLiteral("id"))))
            args.insert(QStringLiteral("quotationId"), *id);
    }
    Navigator *nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->push(QStringLiteral("/quotation-editor"), args);
    if (self) self->fetch();
}

// Asks before deleting a draft. A row without an id ends here without a message; other statuses
// get a warning.
QCoro::Task<> QuotationListScreen::confirmDelete(QJsonObject row)
{
    QPointer<QuotationListScreen> self(this);
    const auto id = QuotationEditorState::asInt(row.value(QStringLiteral("id")));
    if (!id) co_return;
    // The menu offers Delete for drafts only, but the rule is tested here as well, so a new caller
    // cannot get around it.
    if (!isDraftStatus(lenient::textForm(row.value(QStringLiteral("status"))))) {
        showTilloraWarning(this, QStringLiteral("Only draft quotations can be deleted."));
        co_return;
    }
    // Without a quote number the question names the id instead, as in "Quotation #12", so the user
    // can still tell which one is meant.
    const QString name =
        text(row.value(QStringLiteral("quote_no")), QStringLiteral("Quotation #%1").arg(*id));
    const bool yes = co_await showTilloraConfirmDialog(
        this, QStringLiteral("Delete Quotation?"),
        QStringLiteral("Are you sure you want to delete ") + name + QLatin1Char('?'),
        QStringLiteral("Delete"), true);
    // The screen may have been closed while the question was open, so it is tested together with
    // the answer before anything is deleted.
    if (!yes || !self) co_return;
    try {
        co_await SalesServiceApi::deleteQuotation(*id);
        if (!self) co_return;
        showTilloraSuccess(this, QStringLiteral("Quotation deleted."));
    } catch (...) {
        if (self)
            showTilloraError(this,
                             QStringLiteral("Delete failed: ") +
                                 tilloraErrorMessage(std::current_exception(),
                                                     QStringLiteral("Something went wrong.")));
        // After a failed delete the list is left as it was; the reload below runs on success
        // alone.
        co_return;
    }
    co_await fetch();
}

// ---- View ----------------------------------------------------------------------------------

QuotationListSummaries QuotationListScreen::summaries() const
{
    // Made anew for each use from the settings and display currency of the moment. Keeping the
    // result across a redraw would leave totals in an outdated currency.
    return QuotationListSummaries(m_base, m_enabled, TilloraCurrencyDisplay::of(this));
}

// Dragging a window edge sends many of these events. The costly rebuild is put off and merged,
// while the floating button is moved at once so that it stays in its corner.
void QuotationListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleRedraw();
    placeNewButton();
}

// Merges requests: however many come before the event loop runs the timer, the content is built
// once.
void QuotationListScreen::scheduleRedraw()
{
    if (m_redrawPending) return;
    m_redrawPending = true;
    QPointer<QuotationListScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // A direct redraw() in the meantime clears the flag, so the timer then finds nothing left
        // to do.
        if (self && self->m_redrawPending) self->redraw();
    });
}

void QuotationListScreen::redrawNow()
{
    redraw();
}

// Size of the New button and its distance from the right and bottom edges. redraw() uses the same
// figures to reserve room below the last row, so both must read them here. Fields not set in a
// branch keep the defaults of NewButtonPlace.
QuotationListScreen::NewButtonPlace QuotationListScreen::newButtonPlace() const
{
    NewButtonPlace place;
    if (isNarrow()) {
        place.size = QSize(132, 44);
        place.right = 16;
        // With more than one page the pager is pinned to the bottom edge in the narrow layout, so
        // the button moves up to clear it.
        place.bottom = totalPages() > 1 ? 82 : 18;
        place.label = QStringLiteral("New");
    } else if (height() < 820) {
        place.size = QSize(160, 52);
    } else {
        place.size = QSize(192, 68);
        place.bottom = 38;
    }
    return place;
}

// Shows the button only to users with the sales.create right, and hides it when no access object
// is found. Called after every redraw and on resize, since the position is worked out from the
// screen's current size.
void QuotationListScreen::placeNewButton()
{
    const SalesAccessPtr access = SalesAccessScope::of(this);
    const bool canCreate = access && access->can(QStringLiteral("sales.create"));
    m_new->setVisible(canCreate);
    if (!canCreate) return;
    const NewButtonPlace place = newButtonPlace();
    m_new->setLabel(place.label);
    m_new->setFixedSize(place.size);
    m_new->setButtonHeight(place.size.height());
    // The distances are measured from the far edges: a screen 400 wide with a 132 wide button and
    // 16 to the right puts its left edge at 252.
    m_new->move(width() - place.right - place.size.width(),
                height() - place.bottom - place.size.height());
    // The button is a sibling of the scroll area and the pager, so it has to be put on top of them
    // to stay visible and clickable.
    m_new->raise();
}

// Builds the entire content from the members. Widgets from the previous redraw do not survive it,
// so nothing outside may keep pointers to rows, badges or menus.
void QuotationListScreen::redraw()
{
    // Cleared first, so a request made from here on starts a timer of its own.
    m_redrawPending = false;
    // The bar appears only while rows are on screen; with none, the table or list shows a loading
    // panel in their place.
    m_bar->setVisible(m_loading && !m_rows.isEmpty());
    const bool narrow = isNarrow();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("quotationContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // During a retry the old failure is hidden, although m_loadError stays set until a load
    // succeeds.
    if (m_loadError && !m_loading) {
        auto *failure = new TilloraLoadFailurePanel(QStringLiteral("Could not load quotations"),
                                                    m_rows.isEmpty() ? 160 : 0, content);
        failure->setObjectName(QStringLiteral("quotationLoadFailure"));
        failure->setMessage(*m_loadError);
        failure->setOnRetry([this] { fetch(); });
        column->addWidget(failure);
    }
    // A first load that failed shows the failure alone: no summary of zeros, no empty list.
    const bool failedBare = m_loadError && !m_loading && m_rows.isEmpty();
    if (!failedBare) column->addWidget(buildSummaryCards(narrow));
    const SalesAccessPtr access = SalesAccessScope::of(this);
    const bool canCreate = access && access->can(QStringLiteral("sales.create"));
    // Room under the last row for the floating button, measured from the window's bottom (a
    // pager pinned under the list only adds to it): scrolled to the end, no row lies under it.
    const NewButtonPlace place = newButtonPlace();
    // With a tall wide screen this is 38 + 68 + 12 = 118, and with a narrow one that has a pager
    // 82 + 44 + 12 = 138. Without the button 20 is enough.
    const int clearance = canCreate ? place.bottom + place.size.height() + 12 : 20;
    if (failedBare) {
        column->addSpacing(clearance);
    } else if (narrow) {
        column->addWidget(buildList());
        column->addSpacing(clearance);
    } else {
        column->addWidget(buildTable());
        if (QWidget *pager = buildPager()) column->addWidget(pager);
        // The wide layout keeps a minimum space of its own here: 118 from above becomes 124 on a
        // screen at least 820 high.
        column->addSpacing(std::max(clearance, height() < 820 ? 82 : 124));
    }
    // Takes up spare height, so short content stays at the top instead of spreading out.
    column->addStretch(1);
    // The scroll area takes ownership of the new content and deletes the one it held before.
    m_scroll->setWidget(content);
    // takeAt() hands over the layout item but not its widget, so both are deleted here; otherwise
    // old pagers would pile up under the list.
    while (QLayoutItem *item = m_pinnedBox->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (narrow) {
        if (QWidget *pager = buildPager()) m_pinnedBox->addWidget(pager);
    }
    placeNewButton();
}

QWidget *QuotationListScreen::statusBadge(const QString &status, QWidget *parent)
{
    auto *badge = new QLabel(statusLabel(status), parent);
    badge->setObjectName(QStringLiteral("quotationStatusBadge"));
    // Tells real drafts from unknown statuses that merely get the draft label and colour: the
    // former have a background of 0.14, the latter 0.09 like the remaining statuses.
    const bool exactDraft =
        status.trimmed().toUpper() == QStringLiteral("DRAFT") || status.trimmed().isEmpty();
    // The lambda captures the status and not its colour, so the tone is worked out from the
    // current theme whenever the sheet is made.
    module_kit::themedSheet(badge, [status, exactDraft] {
        const QColor tone = statusTone(status, DocumentTheme::current().primary);
        return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                              " border-radius: 11px; padding: 2px 10px; font-size: 12px;"
                              " font-weight: 600; }")
            .arg(tone.name(), rgba(tone, exactDraft ? 0.14 : 0.09), rgba(tone, 0.30));
    });
    // The badge may not grow past the width of its text, so it stays a small pill in a wide cell.
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return badge;
}

// Makes the three-dot menu of one row. The value strings choose the action, and the download ones
// are also taken apart by prefix and suffix, so new entries must fit that scheme.
QWidget *QuotationListScreen::actionsMenu(const QJsonObject &row, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("quotationRowActions"));
    button->setToolTip(QStringLiteral("Actions"));
    button->setText(QStringLiteral("⋮"));
    button->setFixedSize(34, 34);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto *menu = new QMenu(button);
    QPointer<QuotationListScreen> self(this);
    // Each action holds its own copy of the row, so a reload that replaces m_rows while the menu
    // is open does not change what the action works on.
    const auto add = [menu, self, row](const QString &label, const QString &value) {
        QAction *a = menu->addAction(label);
        a->setData(value);
        QObject::connect(a, &QAction::triggered, menu, [self, row, value] {
            if (!self) return;
            const auto id = QuotationEditorState::asInt(row.value(QStringLiteral("id")));
            if (value == QStringLiteral("open")) {
                self->openEditor(row);
            } else if (value == QStringLiteral("delete")) {
                self->confirmDelete(row);
            } else if (id && *id > 0) {
                // "png_images" starts with "png" and ends with "_images", giving a PNG with
                // images; "pdf" has neither and gives a plain PDF. Downloads need an id above zero
                // and otherwise do nothing.
                const bool images = value.endsWith(QStringLiteral("_images"));
                if (value.startsWith(QStringLiteral("png")))
                    downloadStandardQuotationPng(self, images, *id);
                else
                    downloadStandardQuotationPdf(self, images, *id);
            }
        });
    };
    add(QStringLiteral("Open Quotation"), QStringLiteral("open"));
    add(QStringLiteral("Download PDF"), QStringLiteral("pdf"));
    add(QStringLiteral("Download PNG"), QStringLiteral("png"));
    add(QStringLiteral("Download PDF + Images"), QStringLiteral("pdf_images"));
    add(QStringLiteral("Download PNG + Images"), QStringLiteral("png_images"));
    // Based on the status at the time the row was drawn; a blank status counts as a draft.
    if (isDraftStatus(lenient::textForm(row.value(QStringLiteral("status")))))
        add(QStringLiteral("Delete"), QStringLiteral("delete"));
    button->setMenu(menu);
    return button;
}

// Builds the wide layout: one head and one row per quotation of the current page, in a panel that
// scrolls sideways when too narrow. Without rows it returns a panel with a loading or empty
// message.
QWidget *QuotationListScreen::buildTable()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("quotationTable"));
    panel->setAttribute(Qt::WA_StyledBackground);
    module_kit::themedSheet(panel, [] {
        const DocumentTheme theme = DocumentTheme::current();
        return QStringLiteral("#quotationTable { background: %1; border: 1px solid %2;"
                              " border-radius: 12px; }")
            .arg(theme.surface.name(), theme.border.name(QColor::HexArgb));
    });
    panel->setMinimumHeight(190);
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *wrap = new QHBoxLayout;
    wrap->setContentsMargins(36, 0, 36, 0);
    if (m_rows.isEmpty()) {
        // A failed load without rows does not get here, since redraw() leaves the table out, so
        // "No quotations found." really means an empty answer.
        if (m_loading) {
            outer->addWidget(
                new TilloraLoadingPanel(QStringLiteral("Loading quotations..."), 180, panel));
        } else {
            auto *empty = new QLabel(QStringLiteral("No quotations found."), panel);
            empty->setObjectName(QStringLiteral("quotationEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            outer->addWidget(empty, 1);
        }
        auto *holder = new QWidget;
        auto *h = new QHBoxLayout(holder);
        h->setContentsMargins(24, 12, 24, 0);
        h->addWidget(panel);
        return holder;
    }
    // The number beside each heading is a stretch weight, not a width in pixels. The position in
    // this list is the column index used by cellBox() and the alignment tests below, so moving an
    // entry means changing those too.
    const QList<QPair<QString, int>> heads = {
        {QStringLiteral("CUSTOMER"), 260},
        {QStringLiteral("QUOTE NO"), 145},
        {QStringLiteral("ISSUE DATE"), 120},
        {QStringLiteral("VALID UNTIL"), 120},
        {TilloraCurrencyDisplay::of(this).columnLabel(QStringLiteral("TOTAL")), 145},
        {QStringLiteral("ITEMS"), 72},
        {QStringLiteral("STATUS"), 110},
        {QStringLiteral("ACTIONS"), 72}};
    auto *table = new QWidget(panel);
    auto *rowsBox = new QVBoxLayout(table);
    rowsBox->setContentsMargins(0, 0, 0, 0);
    rowsBox->setSpacing(0);
    auto *head = new QWidget(table);
    head->setObjectName(QStringLiteral("quotationTableHead"));
    head->setAttribute(Qt::WA_StyledBackground);
    head->setFixedHeight(62);
    module_kit::themedSheet(head, [] {
        return QStringLiteral("#quotationTableHead { background: %1; border-top-left-radius: 12px;"
                              " border-top-right-radius: 12px; }")
            .arg(DocumentTheme::current().header.name(QColor::HexArgb));
    });
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(0);
    // Every column's heading and cells, to give them one width (see below).
    QList<QList<QWidget *>> columns(heads.size());
    for (int i = 0; i < heads.size(); ++i) {
        auto *l = new QLabel(heads[i].first, head);
        // The side padding of 16 matches the margins of the cell boxes, which lines the heading up
        // with the text under it.
        l->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 12px; padding: 0 16px;"));
        // Column 4 is the total, set to the right like its amounts, and column 5 the item count,
        // centred like its cells.
        l->setAlignment(i == 4 ? Qt::AlignRight | Qt::AlignVCenter
                               : (i == 5 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter));
        headRow->addWidget(l, heads[i].second);
        columns[i] << l;
    }
    rowsBox->addWidget(head);
    const QuotationListSummaries sums = summaries();
    QPointer<QuotationListScreen> self(this);
    const QList<QJsonObject> page = pagedRows();
    for (int r = 0; r < page.size(); ++r) {
        const QJsonObject row = page.at(r);
        auto *line = new RowShell(
            [self, row] {
                if (self) self->openEditor(row);
            },
            false, table);
        line->setObjectName(QStringLiteral("quotationRow"));
        line->setFixedHeight(84);
        line->setToolTip(QStringLiteral("Double click to open quotation"));
        module_kit::themedSheet(line, [] {
            const DocumentTheme theme = DocumentTheme::current();
            return QStringLiteral("#quotationRow { background: %1; border-bottom: 1px solid %2; }")
                .arg(theme.surface.name(), theme.border.name(QColor::HexArgb));
        });
        auto *cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(0);
        // Wraps a cell's content in a box with the column's weight and records the box for the
        // width pass below. The index picks the weight only; the position comes from the order of
        // the calls, so they must run from 0 to 7.
        const auto cellBox = [line, cells, &heads, &columns](int index, QWidget *child,
                                                             Qt::Alignment align) {
            auto *box = new QWidget(line);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(16, 0, 16, 0);
            h->addWidget(child, 1, align);
            cells->addWidget(box, heads[index].second);
            columns[index] << box;
            return h;
        };
        auto *customer = new QWidget(line);
        auto *ch = new QHBoxLayout(customer);
        ch->setContentsMargins(0, 0, 0, 0);
        ch->setSpacing(10);
        ch->addWidget(new TilloraInitialsAvatar(quotationInitials(row), 30, QString(), customer));
        ch->addWidget(cellLabel(customerName(row), customer, true), 1);
        cellBox(0, customer, Qt::AlignVCenter);
        cellBox(1,
                cellLabel(text(row.value(QStringLiteral("quote_no")), QStringLiteral("Quotation")),
                          line, true),
                Qt::AlignVCenter);
        cellBox(2, cellLabel(text(row.value(QStringLiteral("issue_date"))), line),
                Qt::AlignVCenter);
        cellBox(3, cellLabel(text(row.value(QStringLiteral("valid_until"))), line),
                Qt::AlignVCenter);
        auto *total =
            cellLabel(sums.totalText(row), line, false, Qt::AlignRight | Qt::AlignVCenter);
        total->setObjectName(QStringLiteral("quotationRowTotal"));
        cellBox(4, total, Qt::AlignVCenter);
        cellBox(5, cellLabel(QString::number(itemCount(row)), line, false, Qt::AlignCenter),
                Qt::AlignCenter);
        cellBox(6, statusBadge(lenient::textForm(row.value(QStringLiteral("status"))), line),
                Qt::AlignLeft | Qt::AlignVCenter);
        cellBox(7, actionsMenu(row, line), Qt::AlignLeft | Qt::AlignVCenter);
        rowsBox->addWidget(line);
    }
    // A column is at least as wide as its widest heading or cell (a status badge, "ACTIONS"),
    // the same in the head and in every row so they stay aligned; the width left over is
    // shared by the columns' weights. Only a card narrower than that scrolls sideways.
    int needed = 0;
    // This must run after all rows are filled, because the size hints depend on the finished
    // cells. If a heading needs 80 and the widest cell 115, the whole column gets 115.
    for (const QList<QWidget *> &column : std::as_const(columns)) {
        int widest = 0;
        for (QWidget *w : column)
            widest = std::max(widest, w->minimumSizeHint().width());
        for (QWidget *w : column)
            w->setMinimumWidth(widest);
        needed += widest;
    }
    // The sum of the column widths is the point below which the scroll area stops shrinking the
    // table and scrolls it instead.
    table->setMinimumWidth(needed);
    auto *sideways = new QScrollArea(panel);
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setWidgetResizable(true);
    // Vertical scrolling is left to the outer scroll area; a second bar inside the table would
    // compete with it.
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setWidget(table);
    // 62 and 84 are the fixed heights of the head and a row set above and must follow them. Ten
    // rows give 62 + 840 + 18 = 920; any less could hide the last row, as there is no vertical
    // bar.
    sideways->setMinimumHeight(62 + 84 * int(page.size()) + 18);
    outer->addWidget(sideways);
    auto *holder = new QWidget;
    auto *h = new QHBoxLayout(holder);
    h->setContentsMargins(24, 0, 24, 0);
    h->addWidget(panel);
    return holder;
}

// Builds the narrow layout: one card with a line per quotation of the current page, opened by a
// single click. The pager is not part of it, since redraw() pins that below the scroll area.
QWidget *QuotationListScreen::buildList()
{
    auto *holder = new QWidget;
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(16, 0, 16, 0);
    if (m_rows.isEmpty()) {
        QWidget *box = m_loading ? static_cast<QWidget *>(new TilloraLoadingPanel(
                                       QStringLiteral("Loading quotations..."), 220, holder))
                                 : static_cast<QWidget *>(
                                       new QLabel(QStringLiteral("No quotations found."), holder));
        // Applies to the empty message; the loading panel has the same height but keeps its own
        // look.
        if (auto *l = qobject_cast<QLabel *>(box)) {
            l->setObjectName(QStringLiteral("quotationEmpty"));
            l->setAlignment(Qt::AlignCenter);
        }
        box->setFixedHeight(220);
        outer->addWidget(box);
        return holder;
    }
    auto *card = new QWidget(holder);
    card->setObjectName(QStringLiteral("quotationListCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    module_kit::themedSheet(card, [] {
        const DocumentTheme theme = DocumentTheme::current();
        return QStringLiteral(
                   "#quotationListCard { background: %1; border: 1px solid %2; border-radius: "
                   "12px; }")
            .arg(theme.surface.name(), theme.border.name(QColor::HexArgb));
    });
    auto *list = new QVBoxLayout(card);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    const QuotationListSummaries sums = summaries();
    QPointer<QuotationListScreen> self(this);
    const QList<QJsonObject> page = pagedRows();
    for (int r = 0; r < page.size(); ++r) {
        const QJsonObject row = page.at(r);
        auto *line = new RowShell(
            [self, row] {
                if (self) self->openEditor(row);
            },
            true, card);
        line->setObjectName(QStringLiteral("quotationRow"));
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(12, 10, 8, 10);
        h->setSpacing(10);
        h->addWidget(new TilloraInitialsAvatar(quotationInitials(row), 42, QString(), line));
        // The texts give way to the total, which always shows whole: they are cut short with an
        // ellipsis where the row is tight.
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Hands the label back so that the caller can still style it, as the quote number does
        // with the muted colour.
        const auto addText = [&](QLabel *label) {
            module_kit::elide(label);
            texts->addWidget(label);
            return label;
        };
        addText(cellLabel(customerName(row), line, true));
        module_kit::themedSheet(
            addText(cellLabel(
                text(row.value(QStringLiteral("quote_no")), QStringLiteral("Quotation")), line)),
            [] { return QStringLiteral("color: %1;").arg(DocumentTheme::current().muted.name()); });
        addText(cellLabel(
            text(row.value(QStringLiteral("issue_date"))) + QStringLiteral("  |  ") +
                QString::number(itemCount(row)) +
                (itemCount(row) == 1 ? QStringLiteral(" item") : QStringLiteral(" items")),
            line));
        // "-" is what text() returns for a missing date; the line is then left out instead of
        // reading "Valid until -".
        const QString valid = text(row.value(QStringLiteral("valid_until")));
        if (valid != QStringLiteral("-"))
            addText(cellLabel(QStringLiteral("Valid until ") + valid, line));
        h->addLayout(texts, 1);
        auto *right = new QVBoxLayout;
        auto *total = cellLabel(sums.totalText(row), line, true, Qt::AlignRight | Qt::AlignVCenter);
        total->setObjectName(QStringLiteral("quotationRowTotal"));
        // The layout may not shrink the total below its full text, so a tight row takes the space
        // from the texts on the left.
        total->setMinimumWidth(total->sizeHint().width());
        right->addWidget(total);
        right->addWidget(statusBadge(lenient::textForm(row.value(QStringLiteral("status"))), line),
                         0, Qt::AlignRight);
        h->addLayout(right);
        h->addWidget(actionsMenu(row, line));
        list->addWidget(line);
        // Dividers go between rows, so the last one gets none.
        if (r + 1 < page.size()) {
            auto *divider = new QFrame(card);
            divider->setFrameShape(QFrame::HLine);
            module_kit::themedSheet(divider, [] {
                return QStringLiteral("color: %1; margin-left: 60px;")
                    .arg(DocumentTheme::current().border.name(QColor::HexArgb));
            });
            list->addWidget(divider);
        }
    }
    outer->addWidget(card);
    return holder;
}

// Returns null when everything fits on one page, which callers must test. Otherwise the caller
// owns the bar and has to put it in a layout.
QWidget *QuotationListScreen::buildPager()
{
    if (totalPages() <= 1) return nullptr;
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("quotationPager"));
    bar->setMinimumHeight(52);
    // 48 is the sum of the wide layout's side margins of 24. As that layout starts at 900, its bar
    // is at least 852 wide and stays in one line; only narrow screens under 560 stack the text
    // above the buttons.
    const bool stacked = (isNarrow() ? width() : width() - 48) < 560;
    QBoxLayout *layout = stacked ? static_cast<QBoxLayout *>(new QVBoxLayout(bar))
                                 : static_cast<QBoxLayout *>(new QHBoxLayout(bar));
    layout->setContentsMargins(24, 8, 24, 8);
    auto *label = new QLabel(pagerText(), bar);
    label->setObjectName(QStringLiteral("quotationPagerText"));
    module_kit::themedSheet(label, [] {
        return QStringLiteral("color: %1;").arg(DocumentTheme::current().muted.name());
    });
    layout->addWidget(label, stacked ? 0 : 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    QPointer<QuotationListScreen> self(this);
    auto *prev =
        new TilloraIconButton(QStringLiteral("chevron_left"), QStringLiteral("Previous"), bar);
    prev->setObjectName(QStringLiteral("quotationPagerPrevious"));
    prev->setBoxSize(34);
    prev->setGlyphSize(20);
    prev->setEnabled(m_page > 1);
    if (m_page > 1)
        prev->setOnPressed([self] {
            // The page is read at the moment of the click, and goToPage() keeps the result within
            // range.
            if (self) self->goToPage(self->m_page - 1);
        });
    buttons->addWidget(prev);
    for (int n : pageWindow()) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QStringLiteral("quotationPage_%1").arg(n));
        b->setText(QString::number(n));
        b->setMinimumSize(34, 34);
        // The current page is highlighted and gets no click handler, since going to it would
        // change nothing.
        if (n == m_page) {
            module_kit::themedSheet(b, [] {
                const QColor primary = DocumentTheme::current().primary;
                return QStringLiteral(
                           "QToolButton { background: %1; border: 1px solid %2; border-radius: "
                           "8px; font-weight: 600; color: %2; }")
                    .arg(rgba(primary, 0.12), primary.name());
            });
        } else {
            QObject::connect(b, &QToolButton::clicked, bar, [self, n] {
                if (self) self->goToPage(n);
            });
        }
        buttons->addWidget(b);
    }
    const int pages = totalPages();
    auto *next =
        new TilloraIconButton(QStringLiteral("chevron_right"), QStringLiteral("Next"), bar);
    next->setObjectName(QStringLiteral("quotationPagerNext"));
    next->setBoxSize(34);
    next->setGlyphSize(20);
    next->setEnabled(m_page < pages);
    // Mirrors the Previous button: on the last page it is disabled and has no handler.
    if (m_page < pages)
        next->setOnPressed([self] {
            if (self) self->goToPage(self->m_page + 1);
        });
    buttons->addWidget(next);
    layout->addLayout(buttons);
    return bar;
}

// Summarises all loaded rows, not just the page shown, so paging leaves the figures alone while a
// search changes them. The narrow strip has four tiles and leaves out the sent count and the
// totals per currency.
QWidget *QuotationListScreen::buildSummaryCards(bool narrow)
{
    // The theme's figures read again on a theme change; the quotations' own colours are fixed.
    const module_kit::KitColor primary = [] { return DocumentTheme::current().primary; };
    const module_kit::KitColor ink = [] { return DocumentTheme::current().text; };
    const QuotationListSummaries sums = summaries();
    const QuotationListSummary summary = sums.summaryForRows(m_rows);
    const TilloraCurrencyDisplayData &display = sums.display();
    // The rows are added up in the base currency, and only the finished sum is turned into the
    // display currency.
    const QString value = display.moneyFromBase(summary.baseValue, true);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("quotationSummary"));
    auto *outer = new QVBoxLayout(holder);
    // The name serves as object name, as selector in the style sheet and, with "Value" added, as
    // the name of the figure's label, so it must be unique among the tiles and valid as a
    // selector.
    const auto tile = [](QWidget *parent, const QString &name, const QString &label,
                         const QString &val, const module_kit::KitColor &color, int height,
                         int valueSize) {
        auto *card = new QWidget(parent);
        card->setObjectName(name);
        card->setAttribute(Qt::WA_StyledBackground);
        card->setFixedHeight(height);
        module_kit::themedSheet(card, [name, color] {
            const QColor tone = color.resolve(module_kit::text);
            return QStringLiteral(
                       "#%1 { background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %2, stop:1 "
                       "%3); border: 1px solid %4; border-radius: 8px; }")
                .arg(name, rgba(tone, 0.055), DocumentTheme::current().surface.name(),
                     rgba(tone, 0.22));
        });
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(14, 8, 14, 8);
        auto *l = new QLabel(label, card);
        l->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px;"));
        l->setWordWrap(true);
        v->addWidget(l);
        auto *n = new QLabel(val, card);
        n->setObjectName(name + QStringLiteral("Value"));
        module_kit::themedSheet(n, [valueSize, color] {
            return QStringLiteral("font-weight: 700; font-size: %1px; color: %2;")
                .arg(valueSize)
                .arg(color.resolve(module_kit::text).name());
        });
        v->addWidget(n);
        return card;
    };
    if (narrow) {
        outer->setContentsMargins(16, 8, 16, 0);
        auto *strip = new QHBoxLayout;
        strip->setSpacing(4);
        strip->addWidget(tile(holder, QStringLiteral("quotationStripTotal"),
                              QStringLiteral("Total"), value, primary, 58, 13));
        strip->addWidget(tile(holder, QStringLiteral("quotationStripAccepted"),
                              QStringLiteral("Accepted"), QString::number(summary.accepted), kGreen,
                              58, 13));
        strip->addWidget(tile(holder, QStringLiteral("quotationStripDraft"),
                              QStringLiteral("Draft"), QString::number(summary.drafts), kOrange, 58,
                              13));
        strip->addWidget(tile(holder, QStringLiteral("quotationStripQuotes"),
                              QStringLiteral("Quotes"), QString::number(summary.quotations), ink,
                              58, 13));
        outer->addLayout(strip);
    } else {
        // The size of the whole window decides here, unlike isNarrow(), which goes by the screen's
        // own width. A window 1200 wide is compact, and so is a wide one less than 820 high.
        const bool compact = (window() ? window()->width() : width()) < 1280 ||
                             (window() ? window()->height() : height()) < 820;
        const int g = compact ? 8 : 16;
        outer->setContentsMargins(compact ? 24 : 36, compact ? 12 : 20, compact ? 24 : 36, 0);
        outer->setSpacing(g);
        const int available = qMax(1, width() - 2 * (compact ? 24 : 36));
        const auto grid = [&](const QList<QWidget *> &cards, int maxColumns, int minWidth) {
            auto *box = new QGridLayout;
            box->setSpacing(g);
            // n cards need n widths and n - 1 gaps, so one gap is added to both sides before
            // dividing. In a compact screen 1000 wide, 952 is available: (952 + 8) / (230 + 8)
            // gives 4, which the limit of 3 then cuts down.
            const int fitting = (available + g) / (minWidth + g);
            int columns = qMin(maxColumns, int(cards.size()));
            // At least one column remains even when not a single card fits; zero would make the
            // division below fail.
            columns = fitting < 1 ? 1 : qMin(columns, fitting);
            // Fills row by row: with 5 columns, the sixth card goes to row 1, column 0.
            for (int i = 0; i < cards.size(); ++i)
                box->addWidget(cards[i], i / columns, i % columns);
            outer->addLayout(box);
        };
        const int big = compact ? 102 : 122;
        const int bigValue = compact ? 25 : 30;
        grid(
            {tile(holder, QStringLiteral("quotationCardValue"),
                  display.columnLabel(QStringLiteral("Quotation Value")), value, primary, big,
                  bigValue),
             tile(holder, QStringLiteral("quotationCardAccepted"),
                  QStringLiteral("Accepted Quotations"), QString::number(summary.accepted), kGreen,
                  big, bigValue),
             tile(holder, QStringLiteral("quotationCardDrafts"), QStringLiteral("Draft Quotations"),
                  QString::number(summary.drafts), kOrange, big, bigValue)},
            3, compact ? 230 : 270);
        const int mini = compact ? 84 : 108;
        const int miniValue = compact ? 17 : 20;
        QList<QWidget *> minis = {
            tile(holder, QStringLiteral("quotationCardCount"), QStringLiteral("Quotations"),
                 QString::number(summary.quotations), primary, mini, miniValue),
            tile(holder, QStringLiteral("quotationCardSent"), QStringLiteral("Sent"),
                 QString::number(summary.sent), quotation_palette::indigo, mini, miniValue)};
        QuotationCurrencyTotals totals = sums.sortedCurrencyTotals(summary.totals);
        // With no totals, a single card for the base currency is shown instead of none.
        if (totals.isEmpty())
            totals.append({display.normalizeCode(display.baseCurrency), Decimal()});
        const QList<module_kit::KitColor> tones = {
            kGreen, quotation_palette::purple, quotation_palette::teal, quotation_palette::indigo};
        // Each total stays in its own currency, unlike the converted value above. The 4 is the
        // length of the tones list, so a fifth currency starts again with green; change both
        // together.
        for (int i = 0; i < totals.size(); ++i)
            minis << tile(holder, QStringLiteral("quotationCardTotal_") + totals[i].first,
                          totals[i].first + QStringLiteral(" Total"),
                          sums.nativeMoney(totals[i].second, totals[i].first), tones[i % 4], mini,
                          miniValue);
        grid(minis, 5, compact ? 158 : 210);
    }
    // Amounts without an exchange rate are not part of the value shown, so the note names their
    // currencies; otherwise the sum would look complete.
    if (!summary.missingRates.isEmpty()) {
        auto *note = new QLabel(QStringLiteral("Quotation value leaves out ") +
                                    summary.missingRates.join(QStringLiteral(", ")) +
                                    QStringLiteral(": no exchange rate."),
                                holder);
        note->setObjectName(QStringLiteral("quotationMissingRates"));
        module_kit::themedSheet(
            note, [] { return QStringLiteral("color: %1; font-size: 12px;").arg(kOrange.name()); });
        outer->addWidget(note);
    }
    return holder;
}

} // namespace mirvanto
