/*
 * Shows a dialog that searches through a caller's asynchronous loader and lets the user pick one
 * of the JSON rows it returns. Typing restarts a debounce timer, while Enter and the refresh
 * button skip it; both ways end in fetch(), which numbers the request, shows the loading state,
 * awaits the loader and accepts the reply only if no newer request has begun. render() then
 * rebuilds the body from the loading flag, the error flag and the rows. A click or Enter on a row
 * stores it and accepts the dialog, and showAsyncSearchPicker() hands it to the caller.
 */
#include "shared/widgets/tillora_async_search_picker.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_list_row_button.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_text_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// Takes one character as the user sees it, so a letter with a combining accent or a surrogate pair
// is not cut in half. If no boundary is found it falls back to the first code unit, which for an
// empty word is empty.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const int end = finder.toNextBoundary();
    return end > 0 ? word.left(end) : word.left(1);
}

// The first key that is present and not null decides, even when its value is an empty string;
// later keys are then not tried. Values that are not strings are converted through QVariant.
QString avatarImageUrl(const QJsonObject &row)
{
    for (const char *key :
         {"avatar_url", "profile_thumbnail_url", "profile_image_url", "profile_image"}) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        return v.isString() ? v.toString().trimmed() : v.toVariant().toString().trimmed();
    }
    return {};
}

} // namespace

// Uses the first and last words and skips those between: "north river depot" gives "ND", "north"
// gives "N", and a blank title gives "?".
QString TilloraAsyncSearchPicker::fallbackInitials(const QString &title)
{
    const QStringList parts =
        title.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString out = firstGrapheme(parts.first());
    if (parts.size() >= 2) out += firstGrapheme(parts.last());
    return out.toUpper();
}

TilloraAsyncSearchPicker::TilloraAsyncSearchPicker(QWidget *context, Options options)
    : TilloraDialogShell(context)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("asyncSearchPicker"));
    // The card keeps 48 px of the window's width free, so a 500 px wide window allows 452 px. Its
    // height is 82 % of the window's until that reaches 560 px.
    setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(620, window.width() - 48), qMin(560, int(window.height() * 0.82)));
    });
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *title = new TilloraLabel(m_options.title, AppTextStyles::subtitle(),
                                   TilloraLabel::onSurface(), card());
    title->setObjectName(QStringLiteral("asyncPickerTitle"));
    header->addWidget(title, 1);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { fetchNow(); }, card());
    refresh->setObjectName(QStringLiteral("asyncPickerRefresh"));
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    close->setObjectName(QStringLiteral("asyncPickerClose"));
    header->addWidget(refresh);
    header->addWidget(close);
    column->addLayout(header);

    TilloraTextField::Options searchOptions;
    searchOptions.hint = QStringLiteral("Search...");
    searchOptions.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true);
    m_search = new TilloraTextField(searchOptions, card());
    m_search->setObjectName(QStringLiteral("asyncPickerSearch"));
    connect(m_search, &TilloraTextField::changed, this,
            [this](const QString &text) { queueFetch(text); });
    connect(m_search, &TilloraTextField::submitted, this, [this](const QString &) { fetchNow(); });
    column->addWidget(m_search);
    // What the user types as the picker opens goes into its search.
    if (QLineEdit *edit = m_search->lineEdit()) edit->setFocus(Qt::PopupFocusReason);
    // From the keyboard: Down leaves the search for the first row (the rows then follow the
    // arrow keys, and Enter picks the one with the focus).
    m_search->lineEdit()->installEventFilter(this);
    column->addWidget(new TilloraDivider(Qt::Horizontal, 0, card()));

    m_bodyWidget = new QWidget(card());
    // 560 x 360 where the window has the room; a narrower window narrows the list to the card.
    const auto fitBody = [this](const QSize &window) {
        // 48 is the same free width as in the card limit and 32 is the card's left and right
        // margins: a 500 px window gives 420 px, and from 640 px on it stays at 560. The lower
        // bound of 0 keeps a tiny window from asking for a negative size.
        m_bodyWidget->setMinimumSize(std::clamp(window.width() - 48 - 32, 0, 560), 360);
    };
    fitBody(hostSize());
    connect(this, &TilloraDialogShell::hostResized, this, fitBody);
    m_body = new QVBoxLayout(m_bodyWidget);
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bodyWidget, 1);

    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    // The text is read when the timer fires, so the search uses what the field holds then, not
    // what it held when the timer started.
    connect(&m_debounce, &QTimer::timeout, this, [this] { fetch(m_search->text().trimmed()); });
    // The dialog object can outlive its closing. The flag makes a late reply be dropped, and
    // stopping the timer prevents a new search from starting after the close.
    connect(this, &QDialog::finished, this, [this] {
        m_closed = true;
        m_debounce.stop();
    });

    // The first search passes no query at all, whereas a field emptied later passes an empty
    // string, so a loader has to accept both. This call stays last because fetch() renders at once
    // and needs the body built above.
    fetch(std::nullopt);
}

TilloraAsyncSearchPicker::~TilloraAsyncSearchPicker()
{
    m_closed = true;
}

// Each change restarts the full wait: changes at 0, 100 and 200 ms lead to one search at 450 ms.
// The argument is not used, as the timer reads the field itself.
void TilloraAsyncSearchPicker::queueFetch(const QString &)
{
    m_debounce.stop();
    m_debounce.start();
}

void TilloraAsyncSearchPicker::fetchNow()
{
    // Drops a pending debounced search, which would otherwise repeat this one a moment later.
    m_debounce.stop();
    fetch(m_search->text().trimmed());
}

// Runs one search. The members set before the await show the loading state; those after it change
// only if this is still the newest request of an open dialog.
QCoro::Task<> TilloraAsyncSearchPicker::fetch(std::optional<QString> query)
{
    // If search 1 is slow and search 2 answers first, search 1 later finds the serial at 2 and
    // leaves without touching the list.
    const int serial = ++m_requestSerial;
    m_loading = true;
    m_hasError = false;
    render();
    // The dialog may be destroyed while the loader runs; this pointer then turns null, where
    // `this` would dangle.
    QPointer<TilloraAsyncSearchPicker> self(this);
    // The copy lives in the coroutine frame. A loader that is itself a coroutine lambda keeps its
    // captures in the callable, and these must last until it finishes, even if the dialog and its
    // options are gone.
    AsyncPickerLoader loader = m_options.loader;
    QList<QJsonObject> rows;
    bool failed = false;
    try {
        rows = co_await loader(query);
    } catch (...) {
        // Any exception is only noted here. Whether it may be shown is decided after the checks
        // below, so an outdated failure cannot replace newer results.
        failed = true;
    }
    // `self` must be tested first, because the other two tests read members of the dialog. An
    // overtaken search leaves m_loading set, as the newer one is still responsible for it.
    if (!self || self->m_closed || self->m_requestSerial != serial) co_return;
    if (failed) {
        // Earlier rows stay in m_items after a failure; render() tests the error first and so does
        // not show them.
        m_hasError = true;
    } else {
        m_items = rows;
    }
    m_loading = false;
    render();
}

void TilloraAsyncSearchPicker::pickRow(int index)
{
    if (index < 0 || index >= m_items.size()) return;
    // Stored before accept(), because the caller reads picked() once the dialog has closed. An
    // index outside the list leaves the dialog open.
    m_picked = m_items.at(index);
    accept();
}

// Rebuilds the body from scratch on each state change. Loading comes before an error, an error
// before the empty message, and rows are built only when none of these holds.
void TilloraAsyncSearchPicker::render()
{
    // What the body showed goes at once: nothing of it shows through the new list.
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // takeAt() hands over the layout item alone, so its widget needs deleting separately.
            // That waits for the event loop, since a row may still be inside its own event
            // handler.
            w->deleteLater();
        }
        delete item;
    }
    // Stays empty for a list and while loading; only the error and no-results branches fill it.
    m_bodyMessage.clear();
    if (m_loading) {
        m_body->addWidget(new TilloraLoadingPanel(QStringLiteral("Loading..."), 120, m_bodyWidget));
        return;
    }
    if (m_hasError || m_items.isEmpty()) {
        m_bodyMessage = m_hasError ? QStringLiteral("Unable to load results. Please try again.")
                                   : QStringLiteral("No results found.");
        auto *label = new TilloraLabel(m_bodyMessage, AppTextStyles::body(),
                                       m_hasError ? TilloraLabel::ColorRole([] {
                                           return ThemeController::theme().scheme.error;
                                       })
                                                  : TilloraLabel::onSurfaceVariant(),
                                       m_bodyWidget);
        label->setObjectName(QStringLiteral("asyncPickerMessage"));
        label->setAlignment(Qt::AlignCenter);
        m_body->addWidget(label);
        return;
    }
    auto *scroll = new QScrollArea(m_bodyWidget);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // A callback the caller left out gives an empty string, and the label or avatar text that
    // depends on it is then skipped.
    auto text = [](const AsyncPickerText &f, const QJsonObject &row) {
        return f ? f(row).trimmed() : QString();
    };
    for (int i = 0; i < m_items.size(); ++i) {
        const QJsonObject &row = m_items.at(i);
        if (i > 0) rows->addWidget(new TilloraDivider(Qt::Horizontal, 0, list));
        auto *button = new QPushButton(list);
        // eventFilter() recognises rows by this name: the prefix for Enter and index 0 for Down. A
        // change here has to be made there too.
        button->setObjectName(QStringLiteral("asyncPickerRow_%1").arg(i));
        styleTilloraListRow(button);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(58);
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(8, 6, 8, 6);
        const QString title = m_options.itemTitle ? m_options.itemTitle(row) : QString();
        const QString subtitle = text(m_options.itemSubtitle, row);
        const QString avatarText = text(m_options.itemAvatarText, row);
        const QString trailing = text(m_options.itemTrailing, row);
        const QString image = avatarImageUrl(row);
        // Exactly one leading mark is shown: the check for the chosen row, otherwise an avatar if
        // there is initials text or an image, otherwise the general icon. An image without
        // initials text gets initials derived from the title.
        if (m_options.isSelected && m_options.isSelected(row)) {
            auto *mark = new TilloraIcon(QStringLiteral("check_circle"), 24, false, button);
            mark->setObjectName(QStringLiteral("asyncPickerSelected"));
            line->addWidget(mark);
        } else if (!avatarText.isEmpty() || !image.isEmpty()) {
            line->addWidget(new TilloraInitialsAvatar(
                avatarText.isEmpty() ? fallbackInitials(title) : avatarText, 42, image, button));
        } else {
            line->addWidget(new TilloraIcon(m_options.icon, 24, false, button));
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel =
            new TilloraLabel(title, AppTextStyles::body(), TilloraLabel::onSurface(), button);
        titleLabel->setObjectName(QStringLiteral("asyncPickerRowTitle"));
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty())
            texts->addWidget(new TilloraLabel(subtitle, AppTextStyles::caption(),
                                              TilloraLabel::onSurfaceVariant(), button));
        line->addLayout(texts, 1);
        if (!trailing.isEmpty()) {
            auto *t = new TilloraLabel(trailing, AppTextStyles::body(),
                                       TilloraLabel::fixed(ThemeController::theme().scheme.primary),
                                       button);
            t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(t);
        }
        // Lets clicks on the labels and icons reach the button beneath. It has to run after the
        // row is filled, as a child added later would take the clicks for itself.
        for (QWidget *child : button->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The index is captured by value and stays valid because m_items changes only in fetch(),
        // which clears the rows first and renders again afterwards.
        connect(button, &QPushButton::clicked, this, [this, i] { pickRow(i); });
        button->installEventFilter(this);
        rows->addWidget(button);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    // setWidget() turns the list's background on; the card shows through instead, in dark too.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    m_body->addWidget(scroll);
}

// Handles key presses of two kinds of watched widget, the search's line edit and the row buttons.
// Whatever is not used here goes to the base class.
bool TilloraAsyncSearchPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_search && watched == m_search->lineEdit() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        // While loading, or with only a message shown, there is no visible first row, so Down is
        // left to the line edit. The visibility test also turns down a hidden row of an earlier
        // list that awaits deletion.
        if (auto *first = findChild<QPushButton *>(QStringLiteral("asyncPickerRow_0"));
            first && first->isVisible()) {
            first->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // Enter on the row with the focus picks it (the rows are no default buttons, so an Enter in
    // the search never picks one unseen).
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *row = qobject_cast<QPushButton *>(watched);
        if (row && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
            row->objectName().startsWith(QStringLiteral("asyncPickerRow_"))) {
            // Goes through the clicked signal, so the keyboard and the mouse share one path into
            // pickRow().
            row->click();
            return true;
        }
    }
    return TilloraDialogShell::eventFilter(watched, event);
}

QCoro::Task<std::optional<QJsonObject>>
showAsyncSearchPicker(QWidget *context, QString icon, AsyncPickerText itemTitle,
                      AsyncPickerLoader loader, QString title, AsyncPickerText itemSubtitle,
                      AsyncPickerText itemAvatarText, AsyncPickerText itemTrailing)
{
    // isSelected is not among this function's parameters and stays empty, so a picker opened this
    // way marks no row as already chosen.
    TilloraAsyncSearchPicker::Options options;
    options.title = title;
    options.icon = icon;
    options.itemTitle = std::move(itemTitle);
    options.loader = std::move(loader);
    options.itemSubtitle = std::move(itemSubtitle);
    options.itemAvatarText = std::move(itemAvatarText);
    options.itemTrailing = std::move(itemTrailing);
    auto *dialog = new TilloraAsyncSearchPicker(context, std::move(options));
    const auto picked =
        co_await awaitDialogResult(dialog, [](TilloraAsyncSearchPicker *d) { return d->picked(); });
    if (!picked) co_return std::nullopt;
    co_return *picked;
}

} // namespace mirvanto
