/*
 * Shows saved exchange rates in a paged table and adds new ones through a dialog. The tab's
 * fetch() reads one page into the model under a load ticket, and render() then derives the visible
 * state from the model, the page cursor, the loading flag and the error. A saved dialog makes the
 * tab reload from the first page. The dialog gives up waiting for a create after a time limit
 * while the request itself goes on, so it remembers the unsettled body and looks for it among the
 * server's rates before sending again. Coroutines here may resume after their widget is gone, so
 * they hold a QPointer and test it before touching members.
 */
#include "features/admin/payments/tab_fx.h"

#include "core/money/decimal.h"
#include "core/network/limited_wait.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/payments_colors.h"
#include "features/admin/payments/payments_label.h"
#include "features/admin/payments/payments_list_states.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_list_states.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_table_sheet.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_currency_picker.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace mirvanto {

namespace {

// Gives an empty string for a null or absent value, so neither is passed on to lenient::toString.
QString codeOf(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() ? QString() : lenient::toString(value);
}

} // namespace

namespace fx_display {

// Builds text such as "1 USD = 1.25 EUR" from the row's two currency codes and its rate.
QString rateLabel(const QJsonObject &row)
{
    const QJsonValue raw = row.value(QStringLiteral("rate"));
    const QString text = raw.isUndefined() || raw.isNull() ? QString() : lenient::toString(raw);
    const auto rate = Decimal::parse(text);
    // Rounding to six places is for display only: 1.23456789 is shown as 1.234568. A rate that
    // does not parse is shown as the server sent it, and a missing one leaves the place empty.
    const QString shown = rate ? rate->rounded(6).toText() : text;
    return QStringLiteral("1 ") + codeOf(row.value(QStringLiteral("base_currency"))) +
           QStringLiteral(" = ") + shown + QLatin1Char(' ') +
           codeOf(row.value(QStringLiteral("quote_currency")));
}

// Splits a timestamp into date and time text for two separate columns. A missing value gives a
// dash for both, and text that is no valid date stays whole in the first part with a dash in the
// second, so the raw value remains visible.
QPair<QString, QString> dateParts(const QJsonValue &asOf)
{
    if (asOf.isNull() || asOf.isUndefined()) return {QStringLiteral("-"), QStringLiteral("-")};
    const QString text = lenient::toString(asOf);
    const QDateTime time = lenient::dateTimeOfText(text);
    if (!time.isValid()) return {text, QStringLiteral("-")};
    const QDateTime local = time.toLocalTime();
    // The C locale keeps month names and AM/PM in English whatever the system language. A local
    // time of 15:05 on 7 March 2024 gives "Mar 7, 2024" and "3:05 PM".
    return {QLocale::c().toString(local.date(), QStringLiteral("MMM d, yyyy")),
            QLocale::c().toString(local.time(), QStringLiteral("h:mm AP"))};
}

// Prefers the creator's name, falls back to the created_by value when the name is blank after
// trimming, and ends with a dash when that is empty too.
QString createdBy(const QJsonObject &row)
{
    const QString name = lenient::toString(row.value(QStringLiteral("created_by_name"))).trimmed();
    if (!name.isEmpty()) return name;
    const QJsonValue by = row.value(QStringLiteral("created_by"));
    const QString id = by.isNull() || by.isUndefined() ? QString() : lenient::toString(by);
    return id.isEmpty() ? QStringLiteral("-") : id;
}

} // namespace fx_display

// ---- Model --------------------------------------------------------------------------------

FxRatesModel::FxRatesModel(QObject *parent)
    : PaymentsRowsModel(parent)
{}

// Switches between the six-column and the two-column layout. The column count changes, so views
// must be told through a model reset.
void FxRatesModel::setCompact(bool compact)
{
    // The tab calls this from every render(), and so on every resize; without the early return
    // each of those would reset the model and the views attached to it.
    if (compact == m_compact) return;
    beginResetModel();
    m_compact = compact;
    endResetModel();
}

// A valid parent is a cell, and cells have no children in a table, hence 0.
int FxRatesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_compact ? 2 : 6);
}

// Answers for the logical columns date, time, rate, source, note and creator. Views pass the
// visible column, which is translated first, so the cases below hold for both layouts.
QVariant FxRatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &row = m_rows.at(index.row());
    int column = index.column();
    // The compact layout shows date and rate, so visible column 1 stands for logical column 2.
    // headerData() makes the same translation, and the two must stay in step or headings and cells
    // part ways.
    if (m_compact && column == 1) column = 2;
    // Tested after the translation, so the rate is semibold in both layouts.
    if (role == Qt::FontRole && column == 2) {
        QFont font;
        font.setWeight(QFont::DemiBold);
        return font;
    }
    if (role == Qt::ForegroundRole) return QBrush(OperationsThemeColors::operationsText());
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    case 0:
        return fx_display::dateParts(row.value(QStringLiteral("as_of"))).first;
    case 1:
        return fx_display::dateParts(row.value(QStringLiteral("as_of"))).second;
    case 2:
        return fx_display::rateLabel(row);
    case 3: {
        const QJsonValue source = row.value(QStringLiteral("source"));
        return source.isNull() || source.isUndefined() ? QStringLiteral("-")
                                                       : lenient::toString(source);
    }
    case 4:
        return lenient::toString(row.value(QStringLiteral("note")));
    case 5:
        return fx_display::createdBy(row);
    default:
        return {};
    }
}

QVariant FxRatesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList headings{QStringLiteral("Date"),    QStringLiteral("Time"),
                                      QStringLiteral("FX Rate"), QStringLiteral("Source"),
                                      QStringLiteral("Note"),    QStringLiteral("By")};
    // Same mapping as in data(): in the compact layout section 1 takes the "FX Rate" heading
    // instead of "Time".
    int column = section;
    if (m_compact && column == 1) column = 2;
    return column < headings.size() ? headings.at(column).toUpper() : QVariant();
}

// ---- Tab ----------------------------------------------------------------------------------

FxTab::FxTab(QWidget *parent)
    : QWidget(parent)
{
    // Builds the widgets, paints the first state and leaves the first fetch to the event loop. The
    // callbacks capture a QPointer instead of a bare this, so one that runs after the tab is gone
    // does nothing.
    setObjectName(QStringLiteral("fxTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    QPointer self(this);
    // Shared by the toolbar button and the floating button, of which render() shows one at a time.
    const auto create = [self] {
        if (self) self->openCreate();
    };
    auto *add = toolbarButton(QStringLiteral("New Exchange"), create, TilloraButtonVariant::primary,
                              QStringLiteral("add"), QStringLiteral("newExchangeButton"));
    m_toolbar = paymentsToolbar(this, QMargins(), add, QStringLiteral("fxRefresh"), [self] {
        if (self) self->fetch(true);
    });
    column->addWidget(m_toolbar);

    m_pages = paymentsListPages(
        this, QStringLiteral("Loading FX rates..."), QStringLiteral("Could not load FX rates"),
        QStringLiteral("fx"),
        [self] {
            if (self) self->fetch(true);
        },
        QStringLiteral("No FX rates found."), 6);
    QVBoxLayout *listColumn = m_pages.column;
    m_bar = new TilloraLoadingBar(3, std::nullopt, m_pages.list);
    listColumn->addWidget(m_bar);
    m_model = new FxRatesModel(this);
    m_table = new QTableView(m_pages.list);
    // The style sheet below selects by this object name, so the two must change together.
    m_table->setObjectName(QStringLiteral("fxTable"));
    module_kit::themedSheet(m_table, [] {
        return module_kit::tableSheet(QStringLiteral("QTableView#fxTable"), 8,
                                      QStringLiteral("color: %1; ").arg(module_kit::text().name()),
                                      QStringLiteral("font-size: 12px; height: 40px; "), 10) +
               QStringLiteral(
                   "QTableView#fxTable::item { border-bottom: 1px solid %1; padding: 0 8px; }")
                   .arg(module_kit::border().name(QColor::HexArgb));
    });
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(44);
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setAlternatingRowColors(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(90);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The second callback reports whether a load is running; the first starts a fresh one from
    // page one.
    TilloraPullRefresh::install(
        m_table,
        [self] {
            if (self) self->fetch(true);
        },
        [self] { return self && self->m_loading; });
    listColumn->addWidget(m_table, 1);
    m_loadMore = addLoadMore(listColumn, QStringLiteral("fxLoadMore"), [self] {
        if (self) self->loadMore();
    });
    column->addWidget(m_pages.states.stack, 1);

    // This button is in no layout: resizeEvent() places it in the corner and keeps it above the
    // list.
    m_fab = floatingButton(QStringLiteral("New Exchange"), QStringLiteral("add"), 56, create, this,
                           QStringLiteral("fxFabAdd"));
    // render() uses the toolbar, pages, table model, bar and both buttons, so it may run only once
    // they all exist.
    render();
    // Zero delay runs the fetch from the event loop, after the constructor has returned.
    QTimer::singleShot(0, this, [self] {
        if (self) self->fetch(true);
    });
}

QString FxTab::errorText() const
{
    return m_error.value_or(QString());
}

// Loads the cursor's current page and appends its rows. With reset the rows and the cursor are
// cleared first, which makes it a reload; without it the page is added below the rows already
// there.
QCoro::Task<> FxTab::fetch(bool reset)
{
    QPointer self(this);
    // The newest fetch wins: an older one that answers late adds nothing.
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.reset();
    // Clearing happens before the request, so a reload that fails leaves an empty list and
    // render() shows the error in its place.
    if (reset) {
        m_model->setRows({});
        m_paging.restart();
    }
    render();
    // Copied before the wait, so the cursor is later updated for the page that was requested, even
    // if its own page number has changed meanwhile.
    const int page = m_paging.page;
    try {
        QCoro::Task<HttpResponse> call = m_api.list(page);
        const HttpResponse reply = co_await std::move(call);
        // The tab is tested first because m_loads is its member. An overtaken fetch leaves without
        // clearing m_loading, which by then belongs to the newer one.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        m_model->appendRows(read.rows);
        m_paging.read(page, read.hasNext);
    } catch (...) {
        // A failure of an overtaken fetch is dropped as well; otherwise it would put an error over
        // the newer load's result.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = payments::failureTextForm(std::current_exception());
    }
    m_loading = false;
    render();
}

// Moves the cursor on and fetches without a reset. The loading test comes first, so a second press
// during a load does not advance the cursor and skip a page.
QCoro::Task<> FxTab::loadMore()
{
    if (m_loading || !m_paging.advance()) co_return;
    QCoro::Task<> call = fetch(false);
    co_await std::move(call);
}

QCoro::Task<> FxTab::openCreate()
{
    QPointer self(this);
    QCoro::Task<std::optional<bool>> dialog = showNewFxDialog(this, m_api);
    const auto saved = co_await std::move(dialog);
    // The result has three states, and only an explicit true reloads: both false and an empty
    // result leave the list as it is.
    if (!self || saved != true) co_return;
    QCoro::Task<> reload = fetch(true);
    co_await std::move(reload);
}

// Brings all widgets in line with the current state. It changes none of the loading state itself,
// so it can be called after any change and on every resize.
void FxTab::render()
{
    const bool compact = width() < kCompactBelow;
    // Below kCompactBelow the floating button replaces the toolbar, and the table drops to two
    // columns.
    m_toolbar->setVisible(!compact);
    m_fab->setVisible(compact);
    m_model->setCompact(compact);
    const bool empty = m_model->rowCount() == 0;
    // A further page that fails keeps the rows in view.
    showPaymentsListState(m_pages, m_loading, !empty, empty ? m_error : std::nullopt);
    m_bar->setVisible(m_loading);
    // The button shows while the cursor knows a next page and is only disabled during a load, so
    // it keeps its place in the layout.
    m_loadMore->setVisible(m_paging.next.has_value());
    m_loadMore->setEnabled(!m_loading);
}

void FxTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    render();
    // 56 is the button's size and 16 its distance from the edges: in a 400 by 600 tab its top left
    // corner lands at 328, 528.
    m_fab->move(width() - 16 - 56, height() - 16 - 56);
    m_fab->raise();
}

// ---- New-rate dialog ----------------------------------------------------------------------

NewFxDialog::NewFxDialog(QWidget *context, FxApi api)
    : TilloraDialogShell(context)
    , m_api(std::move(api))
{
    // Builds the form with currency pickers that start disabled, and loads the currencies once the
    // event loop runs. The rate, source and note fields are read only when saving.
    setObjectName(QStringLiteral("newFxDialog"));
    setCardRadius(16);
    setFollowContent(true);
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    column->addWidget(
        paymentsLabel(QStringLiteral("New Exchange Rate"), 16, 600, module_kit::text, card()));
    auto *body = new QWidget;
    // 420 wide, or what a narrower window leaves beside the card's margins.
    const auto fitBody = [body](const QSize &window) {
        // A 400 wide window gives 400 - 48 - 40 = 312; a 600 wide one would give 512 and is held
        // at 420; a 250 wide one would give 162 and is raised to 200.
        body->setFixedWidth(std::clamp(window.width() - 2 * 24 - 40, 200, 420));
    };
    // Called once for the present size; the connection covers later changes and ends with the body
    // widget.
    fitBody(hostSize());
    connect(this, &TilloraDialogShell::hostResized, body, fitBody);
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    auto *pair = new QHBoxLayout;
    TilloraCurrencyPicker::Options baseOptions;
    baseOptions.label = QStringLiteral("Base");
    baseOptions.value = m_base;
    baseOptions.compact = true;
    // refresh() enables the pickers when the currencies have finished loading.
    baseOptions.enabled = false;
    baseOptions.onChanged = [this](const QString &code) { setBase(code); };
    m_basePicker = new TilloraCurrencyPicker(baseOptions, body);
    m_basePicker->setObjectName(QStringLiteral("fxBasePicker"));
    pair->addWidget(m_basePicker, 1);
    auto *arrow = new QLabel(body);
    const auto paintArrow = [arrow] {
        arrow->setPixmap(
            TilloraIcons::pixmap(QStringLiteral("arrow_forward"), module_kit::muted(), 20));
    };
    paintArrow();
    followTheme(arrow, paintArrow);
    pair->addWidget(arrow);
    // The copy carries over the compact and disabled settings. Label, value and callback must each
    // be replaced, or the quote picker would change the base.
    TilloraCurrencyPicker::Options quoteOptions = baseOptions;
    quoteOptions.label = QStringLiteral("Quote");
    quoteOptions.value = m_quote;
    quoteOptions.onChanged = [this](const QString &code) { setQuote(code); };
    m_quotePicker = new TilloraCurrencyPicker(quoteOptions, body);
    m_quotePicker->setObjectName(QStringLiteral("fxQuotePicker"));
    pair->addWidget(m_quotePicker, 1);
    form->addLayout(pair);
    m_bar = new TilloraLoadingBar(3, std::nullopt, body);
    form->addWidget(m_bar);
    const auto field = [body, form](const QString &label, const QString &hint,
                                    const QString &name) {
        return addPaymentsField(body, form, label, hint, name);
    };
    m_rate = field(QStringLiteral("Rate"), QStringLiteral("Example: 10000"),
                   QStringLiteral("fxRateField"));
    m_source = field(QStringLiteral("Source"), QStringLiteral("Optional"),
                     QStringLiteral("fxSourceField"));
    m_source->setText(QStringLiteral("manual"));
    m_note =
        field(QStringLiteral("Note"), QStringLiteral("Optional"), QStringLiteral("fxNoteField"));
    m_errorLabel = paymentsLabel(QString(), 12, 500, payments_color::error, body);
    m_errorLabel->setObjectName(QStringLiteral("fxDialogError"));
    m_errorLabel->setWordWrap(true);
    form->addWidget(m_errorLabel);
    column->addWidget(new TilloraFitScrollArea(body, card()), 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    // Closes with its own code, which showNewFxDialog() reports as false, apart from other ways of
    // closing.
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { done(kCancelled); }, TilloraButtonVariant::outline);
    m_cancel->setObjectName(QStringLiteral("fxDialogCancel"));
    actions->addWidget(m_cancel);
    m_saveButton = new TilloraButton(
        QStringLiteral("Save"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"));
    m_saveButton->setObjectName(QStringLiteral("fxDialogSave"));
    actions->addWidget(m_saveButton);
    column->addLayout(actions);
    // Needs every widget above, since it writes to the pickers, the bar, the error label and the
    // buttons.
    refresh();
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadCurrencies();
    });
}

// Accepts a base equal to the quote; check() rejects that pair when saving, so the user can change
// the two pickers in either order.
void NewFxDialog::setBase(const QString &code)
{
    m_base = code;
    refresh();
}

void NewFxDialog::setQuote(const QString &code)
{
    m_quote = code;
    refresh();
}

QString NewFxDialog::errorLine() const
{
    return m_error.isEmpty() ? QString() : QStringLiteral("Error: ") + m_error;
}

// Fills the pickers and preselects a pair. On failure the error is shown and loading still ends,
// so the bar disappears.
QCoro::Task<> NewFxDialog::loadCurrencies()
{
    QPointer self(this);
    try {
        QCoro::Task<TilloraCurrencyBundle> call = TilloraCurrencies::businessBundle();
        const TilloraCurrencyBundle bundle = co_await std::move(call);
        if (!self) co_return;
        m_options = bundle.enabledOptions();
        const TilloraBusinessCurrencySettings &settings = bundle.settings;
        // The business's own base, and its secondary currency or else the first other currency
        // it uses, as the quote.
        const QString base = settings.baseCurrency.trimmed().toUpper();
        // A configured base of " usd" becomes "USD". With no base set, the first enabled currency
        // is taken, and with no currencies either it stays empty.
        m_base = !base.isEmpty() || m_options.isEmpty() ? base : m_options.first().code;
        QString quote = settings.secondaryCurrency.value_or(QString()).trimmed().toUpper();
        // A secondary currency equal to the base cannot form a pair, so it is treated like a
        // missing one. With base USD, secondary USD and options USD, EUR, GBP the quote becomes
        // EUR.
        if (quote.isEmpty() || quote == m_base) {
            quote.clear();
            for (const TilloraCurrencyOption &option : m_options)
                if (option.code != m_base) {
                    quote = option.code;
                    break;
                }
        }
        // If no other currency is enabled the quote falls back to the base, and check() then
        // refuses to save until the two differ.
        m_quote = quote.isEmpty() ? m_base : TilloraCurrencies::normalize(quote, m_options, m_base);
    } catch (...) {
        if (!self) co_return;
        m_error = payments::failureTextForm(std::current_exception());
    }
    m_loadingCurrencies = false;
    refresh();
}

// Returns the first problem found, or nothing when the form can be sent.
std::optional<QString> NewFxDialog::check() const
{
    // The Save button is not disabled while currencies load, so this test is what stops a save
    // made before any options are there.
    if (m_options.isEmpty()) return QStringLiteral("Currency list is not loaded.");
    const auto rate = Decimal::parse(m_rate->text().trimmed());
    // Rejects empty and unreadable text as well as 0 and negative numbers.
    if (!rate || !rate->isPositive())
        return QStringLiteral("Enter a valid rate greater than zero.");
    if (m_base == m_quote) return QStringLiteral("Base and quote currencies must differ.");
    return std::nullopt;
}

// Builds the request from the trimmed fields. The rate goes out as the typed text, not as a
// floating-point number, so no digits are lost on the way.
QJsonObject NewFxDialog::body() const
{
    const QString rate = m_rate->text().trimmed();
    QString source = m_source->text().trimmed();
    if (source.isEmpty()) source = QStringLiteral("manual");
    QString note = m_note->text().trimmed();
    // An empty note is filled with the pair and rate, such as "1 USD = 1.25 EUR". fxArrived()
    // compares source and note too, so these defaults must be in the body that is kept.
    if (note.isEmpty())
        note = QStringLiteral("1 ") + m_base + QStringLiteral(" = ") + rate + QLatin1Char(' ') +
               m_quote;
    return QJsonObject{{QStringLiteral("base_currency"), m_base},
                       {QStringLiteral("quote_currency"), m_quote},
                       {QStringLiteral("rate"), rate},
                       {QStringLiteral("source"), source},
                       {QStringLiteral("note"), note}};
}

namespace {

// How long save() waits for a create, in milliseconds: 15000 is 15 seconds. One value serves all
// dialogs, and it is changeable so that tests need not wait that long.
int g_fxCreateWaitMs = 15000;

// The create on its own copy of the client, so it may outlive the dialog; `inFlight` is
// cleared when it ends, whatever its outcome.
QCoro::Task<> createFx(FxApi api, QJsonObject body, std::shared_ptr<bool> inFlight)
{
    *inFlight = true;
    try {
        QCoro::Task<HttpResponse> call = api.create(body);
        co_await std::move(call);
    } catch (...) {
        *inFlight = false;
        // Passed on after the flag is cleared, so the waiting side still learns of the failure.
        throw;
    }
    *inFlight = false;
}

// Whether the newest rates hold one that this body made: the same pair, rate, source and note.
QCoro::Task<bool> fxArrived(FxApi api, QJsonObject body)
{
    // Reads the first page only. A failed read throws, which callers must keep apart from a plain
    // "not found".
    QCoro::Task<HttpResponse> call = api.list(1);
    const HttpResponse reply = co_await std::move(call);
    const payments::ListPage page = payments::readListPage(reply);
    const std::optional<Decimal> rate =
        Decimal::parse(body.value(QStringLiteral("rate")).toString());
    for (const QJsonObject &row : page.rows) {
        const auto same = [&](const char *key) {
            return lenient::toString(row.value(QLatin1String(key))).trimmed() ==
                   body.value(QLatin1String(key)).toString();
        };
        if (!same("base_currency") || !same("quote_currency") || !same("source") || !same("note"))
            continue;
        // The rate is compared as a parsed Decimal, unlike the four text fields. If the sent rate
        // does not parse, no row can match.
        if (rate && lenient::toDecimal(row, QStringLiteral("rate")) == *rate) co_return true;
    }
    co_return false;
}

} // namespace

// Changes the limit for every dialog in the process, not just for one, and it stays changed until
// set again.
void NewFxDialog::setCreateWaitMsForTests(int ms)
{
    g_fxCreateWaitMs = ms;
}

// Sends the rate and closes the dialog once it is known to be on the server. An earlier create
// that timed out is settled first: while it runs nothing is sent, and once it has ended the rates
// are read to see whether it arrived. A new create goes out only after that.
QCoro::Task<> NewFxDialog::save()
{
    // Ignores a second call while one is waiting, since the coroutine gives control back to the
    // event loop at each co_await.
    if (m_saving) co_return;
    if (const auto problem = check()) {
        m_error = *problem;
        refresh();
        co_return;
    }
    QPointer self(this);
    // Taken once, before any wait, so the body looked up after a timeout is exactly the one that
    // was sent.
    const QJsonObject sent = body();
    const FxApi api = m_api;
    m_saving = true;
    m_error.clear();
    refresh();
    // The flag is shared with createFx(), which clears it when the request ends, even long after
    // this dialog stopped waiting for it.
    if (*m_createInFlight) {
        // A create that did not answer is still on its way: sending again could make two.
        m_saving = false;
        m_error = QStringLiteral("The earlier save has not answered yet. Wait for it before "
                                 "saving again.");
        refresh();
        co_return;
    }
    if (m_unsettled) {
        // The create that timed out has ended since: find whether it made the rate first.
        try {
            // Looks for the body of the timed-out create, not for what the form holds now, because
            // the fields may have been edited since.
            QCoro::Task<bool> reading = fxArrived(api, m_unsettledBody);
            const bool arrived = co_await std::move(reading);
            if (!self) co_return;
            // Cleared only after a successful read. If the read throws, the flag stays set and the
            // next save checks again. If the rate was not found, control goes on to the new create
            // below.
            m_unsettled = false;
            if (arrived) {
                m_saving = false;
                accept();
                co_return;
            }
        } catch (...) {
            if (!self) co_return;
            m_saving = false;
            m_error = QStringLiteral("It is not known whether the earlier save arrived: ") +
                      payments::failureTextForm(std::current_exception());
            refresh();
            co_return;
        }
    }
    QCoro::Task<> creating = createFx(api, sent, m_createInFlight);
    // Limits the wait, not the request: when the time is up the create keeps running on its own
    // copies of the client, body and flag.
    QCoro::Task<LimitedWait> waiting = LimitedWait::within(std::move(creating), g_fxCreateWaitMs);
    const LimitedWait outcome = co_await std::move(waiting);
    if (!self) co_return;
    if (outcome.outcome == LimitedWait::Outcome::Done) {
        m_saving = false;
        accept();
        co_return;
    }
    if (outcome.outcome == LimitedWait::Outcome::Failed) {
        m_saving = false;
        m_error = payments::failureTextForm(outcome.error);
        refresh();
        co_return;
    }
    // No answer in time: the rate may still arrive. Read back before anything is sent again.
    m_unsettled = true;
    // Kept before the read-back starts, so the next save can repeat the check if this one finds
    // nothing or fails.
    m_unsettledBody = sent;
    bool arrived = false;
    bool known = true;
    try {
        QCoro::Task<bool> reading = fxArrived(api, sent);
        arrived = co_await std::move(reading);
    } catch (...) {
        // Not rethrown: a failed read-back only means that the outcome is unknown, and the message
        // below says so.
        known = false;
    }
    if (!self) co_return;
    m_saving = false;
    // The rate was made although its answer came too late, so this counts as a normal save.
    if (arrived) {
        m_unsettled = false;
        accept();
        co_return;
    }
    m_error = known ? QStringLiteral("The server did not answer in time and the rate is not on "
                                     "the server yet. Save again checks first whether it arrived.")
                    : QStringLiteral("The server did not answer in time and the rates could not "
                                     "be read back, so it is not known whether the rate was saved. "
                                     "Save again checks first whether it arrived.");
    refresh();
}

// Ignores a dismissal while a save is waiting. The Cancel button does not pass through here, so
// refresh() disables it for the same time; save() clears m_saving before it closes the dialog.
void NewFxDialog::reject()
{
    if (m_saving) return;
    TilloraDialogShell::reject();
}

// Copies the dialog's state into its widgets. Code that changes the options, pair, error or either
// busy flag must call it afterwards, or the screen keeps the old state.
void NewFxDialog::refresh()
{
    TilloraDialogShell::setBusy(m_saving);
    m_basePicker->setCurrencyOptions(m_options);
    m_quotePicker->setCurrencyOptions(m_options);
    m_basePicker->setValue(m_base);
    m_quotePicker->setValue(m_quote);
    m_basePicker->setFieldEnabled(!m_loadingCurrencies);
    m_quotePicker->setFieldEnabled(!m_loadingCurrencies);
    m_bar->setVisible(m_loadingCurrencies);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_errorLabel->setText(errorLine());
    m_cancel->setEnabled(!m_saving);
    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setLoading(m_saving);
}

// Opens the dialog and turns its closing code into three results: true when the rate was saved,
// false for the Cancel button, and empty for any other way of closing.
QCoro::Task<std::optional<bool>> showNewFxDialog(QWidget *context, FxApi api)
{
    auto *dialog = new NewFxDialog(context, std::move(api));
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int code = co_await std::move(closing);
    if (code == QDialog::Accepted) co_return true;
    if (code == NewFxDialog::kCancelled) co_return false;
    co_return std::nullopt;
}

} // namespace mirvanto
