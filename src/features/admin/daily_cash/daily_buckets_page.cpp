/*
 * Shows the cash buckets as a grid of cards that can be searched, filtered and sorted, and lets
 * the user add, edit, deactivate and restore them. loadAll fetches the buckets, the accounts and
 * the currency settings one after another into members; a change of data, filter or width ends in
 * rebuildCards, which makes the cards anew from filtered(). Server calls and dialogs are
 * coroutines that hold a QPointer to the page and test it after a wait before they use members
 * again. A successful change is not patched into the list but followed by a fresh load.
 */
#include "features/admin/daily_cash/daily_buckets_page.h"

#include "core/theme/theme_roles.h"
#include "features/admin/daily_cash/daily_cash_ui.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/bucket_brand_mark.h"
#include "features/admin/daily_cash/bucket_dialog.h"
#include "features/admin/daily_cash/bucket_preset.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/daily_count_figures.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_gradient_title.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_tap_frame.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace mirvanto {

namespace {

using daily_cash_ui::css;
using daily_cash_ui::label;

// A page 699 px wide gets the title bar with the filter sheet; at 700 px the filter bar takes its
// place.
constexpr int kNarrowWidth = 700;
const QString kDash = QString(QChar(0x2014));

// A pill in a colour of the theme (read again after a switch) on a faint ground of it.
QLabel *pill(const QString &value, std::function<QColor()> color, QWidget *parent)
{
    auto *l = label(value, 11, 600, color, parent);
    module_kit::themedSheet(l, [color] {
        const QColor c = color();
        QColor bg = c;
        bg.setAlphaF(0.12);
        return QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 2px 8px;")
            .arg(css(c), css(bg));
    });
    return l;
}

void fillCombo(QComboBox *box, const QList<std::pair<QString, QString>> &entries)
{
    for (const auto &[label, value] : entries)
        box->addItem(label, value);
}

// "All", then each currency of the business (else each the buckets use).
QList<std::pair<QString, QString>> currencyEntries(QStringList currencies,
                                                   const QList<QJsonObject> &buckets)
{
    // The buckets are searched for currencies only when the business's list is empty. Codes are
    // trimmed and upper-cased first, so "usd" and "USD" make one entry.
    if (currencies.isEmpty())
        for (const QJsonObject &b : buckets) {
            const QString code =
                lenient::toString(b.value(QStringLiteral("currency_kind"))).trimmed().toUpper();
            if (!code.isEmpty() && !currencies.contains(code)) currencies.append(code);
        }
    // "All" has to stay first: index 0 is what Reset in the filter sheet selects and what the
    // currency box falls back to.
    QList<std::pair<QString, QString>> entries{{QStringLiteral("All"), QStringLiteral("ALL")}};
    for (const QString &code : std::as_const(currencies))
        entries.append({code, code});
    return entries;
}

const QList<std::pair<QString, QString>> &statusEntries()
{
    // "Active" stands first, so Reset in the filter sheet goes back to the active buckets, not to
    // all of them.
    static const QList<std::pair<QString, QString>> entries{
        {QStringLiteral("Active"), QStringLiteral("ACTIVE")},
        {QStringLiteral("Inactive"), QStringLiteral("INACTIVE")},
        {QStringLiteral("All"), QStringLiteral("ALL")}};
    return entries;
}

// The narrow window's filter sheet: the width of the window, standing on its bottom edge.
class BucketsFilterSheet : public TilloraDialogShell
{
public:
    explicit BucketsFilterSheet(QWidget *context)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("bucketsFilterSheet"));
        setFillWidth(true);
        // After the shell's own refit to a new window size, which centres it.
        connect(this, &TilloraDialogShell::hostResized, this,
                [this] { QTimer::singleShot(0, this, [this] { placeAtBottom(); }); });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The shell handles the event first, so that the placement below is the last one to move
        // the sheet.
        TilloraDialogShell::showEvent(event);
        placeAtBottom();
    }

private:
    void placeAtBottom()
    {
        const QWidget *host = hostWindow();
        if (!host || !isVisible()) return;
        const QRect window(host->mapToGlobal(QPoint(0, 0)), host->size());
        const QRect sheet = card()->geometry();
        // Moves the dialog so that the card inside it, not the dialog's own frame, meets the
        // window's edge. QRect::bottom() is one less than the edge, hence the 1: for a window from
        // y 100 to 900 and a card at y 20, 300 high, the dialog goes to 580 and the card ends at
        // 900.
        move(window.center().x() - sheet.center().x(),
             window.bottom() + 1 - (sheet.y() + sheet.height()));
    }
};

} // namespace

// Builds the narrow header and the wide filter bar once, side by side; rebuildCards decides which
// of them shows. It uses most of the widgets made here, so it may not run before they exist.
DailyBucketsPage::DailyBucketsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dailyBucketsPage"));
    applyOperationsModuleTheme(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    m_narrowHeader = new QWidget(this);
    // The title centred on the whole bar, the filter button over its right end.
    auto *headerRow = new QGridLayout(m_narrowHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *title = new TilloraGradientTitle(QStringLiteral("Buckets"), 17, m_narrowHeader);
    title->setObjectName(QStringLiteral("bucketsTitle"));
    title->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(title, 0, 0);
    auto *filters = new TilloraIconButton(
        QStringLiteral("filter_list"), QStringLiteral("Filters"), [this] { openFilterSheet(); },
        m_narrowHeader);
    filters->setObjectName(QStringLiteral("bucketsFiltersButton"));
    headerRow->addWidget(filters, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_narrowHeader->setFixedHeight(40);
    column->addWidget(m_narrowHeader);

    m_filterBar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QLineEdit(m_filterBar);
    m_searchField->setObjectName(QStringLiteral("bucketsSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search name / account / currency..."));
    QAction *searchIcon = m_searchField->addAction(QIcon(), QLineEdit::LeadingPosition);
    searchIcon->setObjectName(QStringLiteral("bucketsSearchIcon"));
    // An icon holds finished pixels in one colour, so it is painted once now and again through
    // followTheme when the theme changes.
    const auto paintSearchIcon = [searchIcon] {
        searchIcon->setIcon(TilloraIcons::icon(QStringLiteral("search"),
                                               OperationsThemeColors::operationsMuted(), 18));
    };
    paintSearchIcon();
    followTheme(m_searchField, paintSearchIcon);
    styleTilloraInput(m_searchField);
    // textChanged is also emitted for setText, so text set by setSearch or by the filter sheet
    // takes this path too.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_search = t;
        rebuildCards();
    });
    bar->addWidget(m_searchField, 1);
    m_currencyBox = new QComboBox(m_filterBar);
    m_currencyBox->setObjectName(QStringLiteral("bucketsCurrency"));
    fillCombo(m_currencyBox, currencyEntries(m_currencies, m_buckets));
    styleTilloraInput(m_currencyBox);
    // activated is emitted for the user's choice and not for setCurrentIndex, so setCurrencyFilter
    // can set the box without being called again from here. The status box works the same way.
    connect(m_currencyBox, &QComboBox::activated, this,
            [this] { setCurrencyFilter(m_currencyBox->currentData().toString()); });
    bar->addWidget(label(QStringLiteral("Currency"), 12, 500, module_kit::muted, m_filterBar));
    bar->addWidget(m_currencyBox);
    m_statusBox = new QComboBox(m_filterBar);
    m_statusBox->setObjectName(QStringLiteral("bucketsStatus"));
    fillCombo(m_statusBox, statusEntries());
    styleTilloraInput(m_statusBox);
    connect(m_statusBox, &QComboBox::activated, this,
            [this] { setStatusFilter(m_statusBox->currentData().toString()); });
    bar->addWidget(label(QStringLiteral("Status"), 12, 500, module_kit::muted, m_filterBar));
    bar->addWidget(m_statusBox);
    m_sortButton = new TilloraButton(
        QStringLiteral("A-Z"), [this] { setSortAscending(!m_ascending); },
        TilloraButtonVariant::outline, QStringLiteral("sort_by_alpha"), m_filterBar);
    m_sortButton->setObjectName(QStringLiteral("bucketsSort"));
    m_sortButton->setToolTip(QStringLiteral("Sort by name"));
    m_sortButton->setButtonHeight(36);
    bar->addWidget(m_sortButton);
    // Shown from 700 px only, where it fits: it sets no floor under the page's width, so a
    // window narrowed from there in one step reaches the narrow layout at once.
    m_filterBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_filterBar);

    m_progress = new TilloraLoadingBar(3, std::nullopt, this);
    m_progress->hide();
    column->addWidget(m_progress);

    auto *scroll = m_scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("bucketsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("bucketsBody"));
    // rebuildCards addresses this column by index: 0 is the message, 1 Retry, 2 the grid and 3 the
    // stretch at the end. An item put in between shifts those numbers.
    auto *bodyColumn = new QVBoxLayout(m_body);
    // The 64 px at the bottom let the last cards scroll clear of the New Bucket button, which
    // floats over the scroll area.
    bodyColumn->setContentsMargins(0, 0, 0, 64);
    m_message = label(QString(), 14, 500, module_kit::muted, m_body);
    m_message->setObjectName(QStringLiteral("bucketsMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Alone in the body (no cards), the message stands in its middle.
    bodyColumn->addWidget(m_message, 1);
    // A failed load's message has Retry under it, the two together in the middle.
    m_retry = new TilloraButton(
        QStringLiteral("Retry"),
        [this] {
            // Two loads at once would write the same members in turns, and the first to finish
            // would clear m_loading while the other still waits. Pull to refresh and F5 look at
            // the same flag.
            if (!m_loading) loadAll();
        },
        TilloraButtonVariant::outline, QStringLiteral("refresh"), m_body);
    m_retry->setObjectName(QStringLiteral("bucketsRetry"));
    m_retry->hide();
    bodyColumn->addWidget(m_retry, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_grid = new QGridLayout;
    bodyColumn->addLayout(m_grid);
    bodyColumn->addStretch(1);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);

    // This button is in no layout; placeFab positions it at each resize.
    m_fab = new TilloraButton(
        QStringLiteral("New Bucket"), [this] { openForm(std::nullopt); },
        TilloraButtonVariant::primary, QStringLiteral("add"), this);
    m_fab->setObjectName(QStringLiteral("bucketsNew"));
    m_fab->raise();

    // A pull past the top of the cards or of the message reloads, as F5 does.
    TilloraPullRefresh::install(
        scroll, [this] { loadAll(); }, [this] { return m_loading; });
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] {
        if (!m_loading) loadAll();
    });

    QPointer self(this);
    // Puts the first load off until the event loop runs, when the constructor has finished.
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadAll();
    });
    rebuildCards();
}

// An explicit false alone makes a bucket inactive; a missing or non-boolean value counts as
// active.
bool DailyBucketsPage::isActive(const QJsonObject &bucket)
{
    const QJsonValue v = bucket.value(QStringLiteral("is_active"));
    return !(v.isBool() && !v.toBool());
}

// One dash stands for no link, an account that is not in the list and an account without a name.
// cardFor compares with that dash to leave the line out.
QString DailyBucketsPage::accountName(const QJsonObject &bucket) const
{
    const QJsonValue account = bucket.value(QStringLiteral("account"));
    if (account.isUndefined() || account.isNull()) return kDash;
    const auto id = lenient::idOf(account);
    for (const QJsonObject &a : m_accounts) {
        // The test of id comes first because two empty optionals compare equal: without it, an
        // unreadable link would match an account whose own id is unreadable.
        if (id && lenient::idOf(a.value(QStringLiteral("id"))) == id) {
            const QString name = lenient::toString(a.value(QStringLiteral("name")));
            return name.isEmpty() ? kDash : name;
        }
    }
    return kDash;
}

// Applies currency, status and search in that order, then sorts. It works on copies and leaves
// m_buckets in the order the server gave.
QList<QJsonObject> DailyBucketsPage::filtered() const
{
    const QString query = m_search.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject &b : m_buckets) {
        const QString ccy = lenient::toString(b.value(QStringLiteral("currency_kind")));
        if (m_currencyFilter != QStringLiteral("ALL") && ccy != m_currencyFilter) continue;
        if (m_statusFilter == QStringLiteral("ACTIVE") && !isActive(b)) continue;
        if (m_statusFilter == QStringLiteral("INACTIVE") && isActive(b)) continue;
        if (!query.isEmpty()) {
            // The parts are joined with spaces and searched as one text, so "zaad slsh" finds a
            // bucket named ZAAD in SLSH. A bucket without an account adds the dash here.
            const QString hay = (lenient::toString(b.value(QStringLiteral("name"))) +
                                 QLatin1Char(' ') + ccy + QLatin1Char(' ') + accountName(b))
                                    .toLower();
            if (!hay.contains(query)) continue;
        }
        out.append(b);
    }
    // The names are compared in lower case, and the stable sort keeps buckets of equal name in the
    // server's order.
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return lenient::toString(a.value(QStringLiteral("name"))).toLower() <
               lenient::toString(b.value(QStringLiteral("name"))).toLower();
    });
    // Turning the whole list round also turns round buckets of equal name.
    if (!m_ascending) std::reverse(out.begin(), out.end());
    return out;
}

void DailyBucketsPage::setSearch(const QString &value)
{
    m_search = value;
    // A different text makes the field emit textChanged, which already rebuilds; the call below
    // covers a value the field holds already.
    if (m_searchField->text() != value) m_searchField->setText(value);
    rebuildCards();
}

void DailyBucketsPage::setCurrencyFilter(const QString &filter)
{
    m_currencyFilter = filter;
    m_currencyBox->setCurrentIndex(qMax(0, m_currencyBox->findData(filter)));
    rebuildCards();
}

void DailyBucketsPage::setStatusFilter(const QString &filter)
{
    m_statusFilter = filter;
    m_statusBox->setCurrentIndex(qMax(0, m_statusBox->findData(filter)));
    rebuildCards();
}

void DailyBucketsPage::setSortAscending(bool ascending)
{
    m_ascending = ascending;
    // The button shows the order in force, not the one a click would bring.
    m_sortButton->setIconName(ascending ? QStringLiteral("sort_by_alpha") : QStringLiteral("sort"));
    m_sortButton->setLabel(ascending ? QStringLiteral("A-Z") : QStringLiteral("Z-A"));
    rebuildCards();
}

void DailyBucketsPage::snack(const QString &value)
{
    showTilloraSnackBar(this, tilloraSnackBar(value));
}

// The three requests run one after another, each with its own catch. A failure to get the buckets
// becomes the page's error; without the accounts or the settings the page carries on with the
// values it had before.
QCoro::Task<> DailyBucketsPage::loadAll()
{
    QPointer self(this);
    // Set before the first wait, so that the reload guards hold from here on and the rebuild below
    // shows the progress bar in place of the cards.
    m_loading = true;
    rebuildCards();
    std::optional<QString> error;
    try {
        // The answer goes into a local first: the page may be gone when the wait ends, and writing
        // straight to m_buckets would then touch freed memory.
        auto rows = co_await DailyCashApi::buckets();
        if (!self) co_return;
        m_buckets = std::move(rows);
    } catch (const std::exception &) {
        if (!self) co_return;
        // std::current_exception() is valid only while the exception is being handled, so the
        // message is taken inside the catch and kept in a local until the load ends.
        error = DailyCountFigures::extractErrorMessage(
            std::current_exception(), QStringLiteral("The server's answer could not be read."));
    }
    try {
        auto rows = co_await DailyCashApi::moneyAccounts();
        if (!self) co_return;
        m_accounts = std::move(rows);
    } catch (const std::exception &) {
        if (!self) co_return;
    }
    try {
        const QJsonValue body = co_await DailyCashApi::businessSettings();
        if (!self) co_return;
        m_currencies = TilloraBusinessCurrencySettings::fromMap(body.isObject() ? body.toObject()
                                                                                : QJsonObject())
                           .enabledCurrencies;
    } catch (const std::exception &) {
        if (!self) co_return;
    }
    // Refilled after both the buckets and the currencies have arrived, since the entries can come
    // from either. Clearing the box loses its selection, so it is set again from m_currencyFilter.
    if (m_currencyBox) {
        m_currencyBox->clear();
        fillCombo(m_currencyBox, currencyEntries(m_currencies, m_buckets));
        m_currencyBox->setCurrentIndex(std::max(0, m_currencyBox->findData(m_currencyFilter)));
    }
    // The three flags change together just before the rebuild, which reads them all to choose
    // between message, Retry and cards.
    m_loadError = error;
    m_loading = false;
    m_loaded = true;
    rebuildCards();
}

// Without a bucket the dialog creates one. It works on its own copy of the accounts, so a reload
// behind it does not change what it offers. The page loads again only after an accepted dialog,
// which means a finished save.
QCoro::Task<> DailyBucketsPage::openForm(std::optional<QJsonObject> bucket)
{
    QPointer self(this);
    auto *dialog = new BucketDialog(this, m_accounts, std::move(bucket), m_currencies);
    const int code = co_await awaitDialog(dialog);
    if (!self || code != QDialog::Accepted) co_return;
    co_await loadAll();
}

// The bucket is taken by value because the coroutine goes on after its caller has returned; a
// reference could point to a lambda's copy that died with its card.
QCoro::Task<> DailyBucketsPage::deactivate(QJsonObject bucket)
{
    QPointer self(this);
    const QString name = lenient::toString(bucket.value(QStringLiteral("name")));
    const QString message =
        QStringLiteral("Are you sure you want to deactivate '") + name + QStringLiteral("'?");
    const bool yes = co_await showTilloraConfirmDialog(this, QStringLiteral("Deactivate Bucket?"),
                                                       message, QStringLiteral("Deactivate"), true);
    if (!self || !yes) co_return;
    const qint64 id = lenient::idOf(bucket.value(QStringLiteral("id"))).value_or(0);
    try {
        // The body carries is_active alone, so no other field of this possibly outdated copy is
        // sent back.
        QJsonObject body;
        body.insert(QStringLiteral("is_active"), false);
        co_await DailyCashApi::updateBucket(id, body);
        if (!self) co_return;
        snack(QStringLiteral("Deactivated."));
    } catch (const std::exception &) {
        if (!self) co_return;
        snack(QStringLiteral("Deactivate failed."));
    }
    // Reached after a failure as well, so the cards then show what the server really holds.
    co_await loadAll();
}

QCoro::Task<> DailyBucketsPage::restore(QJsonObject bucket)
{
    QPointer self(this);
    const qint64 id = lenient::idOf(bucket.value(QStringLiteral("id"))).value_or(0);
    bool ok = false;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("is_active"), true);
        co_await DailyCashApi::updateBucket(id, body);
        ok = true;
    } catch (const std::exception &) {
    }
    // The result is carried out of the try block in a flag, so one test of the page covers success
    // and failure.
    if (!self) co_return;
    // A failed restore leaves the cards as they are; the list is loaded again after success alone.
    if (!ok) {
        snack(QStringLiteral("Restore failed."));
        co_return;
    }
    snack(QStringLiteral("Restored."));
    co_await loadAll();
}

// The sheet starts from the filters in force and keeps all changes in its own controls. The page's
// filters change after Apply; leaving the sheet by Close changes nothing.
QCoro::Task<> DailyBucketsPage::openFilterSheet()
{
    QPointer self(this);
    auto *sheet = new BucketsFilterSheet(this);
    auto *column = new QVBoxLayout(sheet->card());
    column->setContentsMargins(18, 16, 18, 16);
    auto *top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("Filters"), 16, 700, {}, sheet->card()));
    top->addStretch(1);
    auto *close = new TilloraButton(
        QStringLiteral("Close"), [sheet] { sheet->reject(); }, TilloraButtonVariant::ghost,
        QString(), sheet->card());
    top->addWidget(close);
    column->addLayout(top);
    auto *search = new QLineEdit(m_search, sheet->card());
    search->setObjectName(QStringLiteral("bucketsSheetSearch"));
    search->setPlaceholderText(QStringLiteral("Search"));
    styleTilloraInput(search);
    column->addWidget(search);
    auto *currency = new QComboBox(sheet->card());
    currency->setObjectName(QStringLiteral("bucketsSheetCurrency"));
    fillCombo(currency, currencyEntries(m_currencies, m_buckets));
    currency->setCurrentIndex(currency->findData(m_currencyFilter));
    styleTilloraInput(currency);
    column->addWidget(label(QStringLiteral("Currency"), 12, 500, {}, sheet->card()));
    column->addWidget(currency);
    auto *status = new QComboBox(sheet->card());
    status->setObjectName(QStringLiteral("bucketsSheetStatus"));
    fillCombo(status, statusEntries());
    status->setCurrentIndex(status->findData(m_statusFilter));
    styleTilloraInput(status);
    column->addWidget(label(QStringLiteral("Status"), 12, 500, {}, sheet->card()));
    column->addWidget(status);
    auto *sortRow = new QHBoxLayout;
    sortRow->addWidget(label(QStringLiteral("Sort A-Z"), 13, 400, {}, sheet->card()));
    sortRow->addStretch(1);
    auto *sort = new TilloraSwitch(m_ascending, sheet->card());
    sort->setObjectName(QStringLiteral("bucketsSheetSort"));
    sortRow->addWidget(sort);
    column->addLayout(sortRow);
    auto *buttons = new QHBoxLayout;
    auto *reset = new TilloraButton(
        QStringLiteral("Reset"),
        [search, currency, status, sort] {
            // Touches the sheet's controls alone, so the cards stay as they are until Apply. The
            // first status is "Active", and the switch goes back to A-Z.
            search->clear();
            currency->setCurrentIndex(0);
            status->setCurrentIndex(0);
            sort->setChecked(true);
        },
        TilloraButtonVariant::outline, QString(), sheet->card());
    reset->setObjectName(QStringLiteral("bucketsSheetReset"));
    auto *apply = new TilloraButton(
        QStringLiteral("Apply"), [sheet] { sheet->accept(); }, TilloraButtonVariant::primary,
        QString(), sheet->card());
    apply->setObjectName(QStringLiteral("bucketsSheetApply"));
    buttons->addWidget(reset, 1);
    buttons->addWidget(apply, 1);
    column->addLayout(buttons);
    struct Choice
    {
        QString search, currency, status;
        bool ascending;
    };
    // Turns the controls into plain values, so that the code after the wait does not reach into
    // the sheet's widgets.
    auto read = [=](TilloraDialogShell *) {
        return Choice{search->text(), currency->currentData().toString(),
                      status->currentData().toString(), sort->isChecked()};
    };
    const auto choice = co_await awaitDialogResult(sheet, read);
    if (!self || !choice) co_return;
    // Each step from here can rebuild the cards by itself; the last one, for the sort order, is
    // the first to show all four choices together.
    m_search = choice->search;
    m_searchField->setText(choice->search);
    setCurrencyFilter(choice->currency);
    setStatusFilter(choice->status);
    setSortAscending(choice->ascending);
}

// Makes one card for the grid. Its handlers hold copies of the bucket, so they keep working on the
// data the card was built from even if m_buckets is replaced meanwhile.
QWidget *DailyBucketsPage::cardFor(const QJsonObject &bucket, QWidget *parent)
{
    const qint64 id = lenient::idOf(bucket.value(QStringLiteral("id"))).value_or(0);
    auto *card = new TilloraTapFrame([this, bucket] { openForm(bucket); }, parent);
    card->setObjectName(QStringLiteral("bucketCard_%1").arg(id));
    module_kit::styleBox(card, 12, {}, {});
    card->setFixedHeight(m_narrow ? 166 : 170);
    // These widths must agree with maxWidth in rebuildCards, which works out the number of columns
    // from the same 205 and 270.
    card->setMaximumWidth(m_narrow ? 205 : 270);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 10, 10);
    col->setSpacing(6);
    auto *grey = new QFrame(card);
    grey->setFixedSize(36, 4);
    module_kit::themedSheet(grey, [] {
        return QStringLiteral("background: %1; border-radius: 2px; border: none;")
            .arg(css(OperationsThemeColors::operationsBorder()));
    });
    col->addWidget(grey);
    auto *top = new QHBoxLayout;
    const QString name = lenient::toString(bucket.value(QStringLiteral("name")));
    // The mark is found from the bucket's name, since no preset is stored with it: renaming a
    // bucket can change its mark, and an unknown name gets the "bank" one.
    top->addWidget(new BucketBrandMark(BucketPreset::forName(name), 40, card));
    top->addStretch(1);
    auto *menuButton =
        new TilloraIconButton(QStringLiteral("more_vert"), QStringLiteral("Actions"), card);
    menuButton->setObjectName(QStringLiteral("bucketMenu_%1").arg(id));
    const bool active = isActive(bucket);
    // The state is the one at the time the card was built, so the menu offers the opposite of what
    // the card's pill says.
    menuButton->setOnPressed([this, bucket, active, menuButton] {
        QMenu menu(menuButton);
        menu.addAction(QStringLiteral("Edit"), this, [this, bucket] { openForm(bucket); });
        if (active)
            menu.addAction(QStringLiteral("Deactivate"), this,
                           [this, bucket] { deactivate(bucket); });
        else
            menu.addAction(QStringLiteral("Restore"), this, [this, bucket] { restore(bucket); });
        // exec runs until the menu closes, which lets the menu live on the stack. The point given
        // is the button's lower left corner, so the menu opens right under it.
        menu.exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    });
    top->addWidget(menuButton, 0, Qt::AlignTop);
    col->addLayout(top);
    auto *nameLabel = label(name, 14, 700, {}, card);
    nameLabel->setObjectName(QStringLiteral("bucketName_%1").arg(id));
    col->addWidget(nameLabel);
    auto *pills = new QHBoxLayout;
    const QString ccy = lenient::toString(bucket.value(QStringLiteral("currency_kind")));
    pills->addWidget(
        pill(ccy.isEmpty() ? QStringLiteral("-") : ccy, daily_cash_ui::accentBlue, card));
    pills->addWidget(
        pill(active ? QStringLiteral("Active") : QStringLiteral("Inactive"),
             active ? std::function<QColor()>([] { return ThemeController::semantic().success; })
                    : module_kit::muted,
             card));
    pills->addStretch(1);
    col->addLayout(pills);
    const QString account = accountName(bucket).trimmed();
    // A placeholder in place of a name adds no line; the stretch below takes up the room, as the
    // card's height is fixed.
    if (!account.isEmpty() && account != QStringLiteral("-") && account != QStringLiteral("?") &&
        account != kDash)
        col->addWidget(label(account, 11, 400, module_kit::muted, card));
    col->addStretch(1);
    return card;
}

// Brings the whole body in line with the page's state. The first case that holds decides: loading,
// failed load, no buckets, none left by the filters, and last the cards. The early returns are why
// the final layout work sits in a scope guard, which runs on each of them.
void DailyBucketsPage::rebuildCards()
{
    // The room below the cards goes to the message when it stands alone.
    const auto settle = qScopeGuard([this] {
        auto *column = static_cast<QBoxLayout *>(m_body->layout());
        // isHidden is asked rather than isVisible, because isVisible is also false for a child
        // whose page is not on screen yet.
        const bool failed = !m_retry->isHidden();
        m_message->setAlignment(failed ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignCenter);
        // On a failure Retry gets the same stretch as the message above it, so the two meet in the
        // middle. The stretch at the end grows only when the message is hidden, to push the cards
        // to the top.
        column->setStretch(1, failed ? 1 : 0);
        column->setStretch(3, m_message->isHidden() ? 1 : 0);
    });
    // Set ahead of the early returns, because the guard above reads it in each case.
    m_retry->setVisible(!m_loading && m_loadError);
    // takeAt gives up the layout item, which has to be deleted here, while the card still belongs
    // to the body. Hiding takes the card off the screen at once; deleteLater leaves it alive until
    // control is back in the event loop, in case one of its handlers is still running.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_progress->setVisible(m_loading);
    m_narrowHeader->setVisible(m_narrow);
    m_filterBar->setVisible(!m_narrow && !m_loading && m_loaded && !m_loadError);
    if (m_loading) {
        m_message->hide();
        return;
    }
    if (m_loadError) {
        m_message->setText(QStringLiteral("Could not load the buckets: ") + *m_loadError +
                           QStringLiteral("\nPull to refresh or press F5 to try again."));
        module_kit::themedSheet(
            m_message, [] { return QStringLiteral("color: %1;").arg(css(theme_role::danger())); });
        m_message->show();
        return;
    }
    // Sets the quiet colour again, since an earlier failure may have left the message in the
    // danger colour.
    module_kit::themedSheet(m_message, [] {
        return QStringLiteral("color: %1;").arg(css(OperationsThemeColors::operationsMuted()));
    });
    if (m_buckets.isEmpty()) {
        // Before the first load has finished an empty list says nothing yet, so the message stays
        // hidden instead of claiming there are no buckets.
        m_message->setText(m_loaded ? QStringLiteral("No buckets yet.") : QString());
        m_message->setVisible(m_loaded);
        return;
    }
    const QList<QJsonObject> rows = filtered();
    if (rows.isEmpty()) {
        m_message->setText(m_statusFilter == QStringLiteral("ACTIVE")
                               ? QStringLiteral("No active buckets")
                           : m_statusFilter == QStringLiteral("INACTIVE")
                               ? QStringLiteral("No inactive buckets")
                               : QStringLiteral("No buckets match filters"));
        m_message->show();
        return;
    }
    m_message->hide();
    const int gap = m_narrow ? 10 : 12;
    const int maxWidth = m_narrow ? 205 : 270;
    // The page's own width: the scroll area and its body follow it only after this resize.
    const QMargins margins = layout()->contentsMargins();
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    const int available =
        qMax(1, width() - margins.left() - margins.right() - (bar->isVisible() ? bar->width() : 0));
    // Divides by card plus gap and rounds up. A page 1000 px wide has 976 px inside its margins
    // with no scroll bar: (976 + 281) / 282 gives 4 columns of 235 px. A narrow one of 400 px has
    // 376: (376 + 214) / 215 gives 2 columns of 183 px.
    const int columns = qMax(1, (available + gap + maxWidth - 1) / (maxWidth + gap));
    // The gap differs between the narrow and the wide layout, so it is set at each pass.
    m_grid->setSpacing(gap);
    for (int i = 0; i < rows.size(); ++i)
        m_grid->addWidget(cardFor(rows[i], m_body), i / columns, i % columns);
    // Columns of an earlier, wider pass keep no share of the width.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// Keeps the button at its natural size, 20 px from the right and bottom edges, and above the
// scroll area.
void DailyBucketsPage::placeFab()
{
    const QSize hint = m_fab->sizeHint();
    m_fab->setGeometry(width() - hint.width() - 20, height() - hint.height() - 20, hint.width(),
                       hint.height());
    m_fab->raise();
}

void DailyBucketsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
    const bool narrow = width() < kNarrowWidth;
    // Has to be set before the rebuild, which takes the header, the gap and the card sizes from
    // it. The cards are made anew at each resize, not just when 700 px is crossed, because the
    // number of columns follows the width.
    m_narrow = narrow;
    rebuildCards();
}

} // namespace mirvanto
