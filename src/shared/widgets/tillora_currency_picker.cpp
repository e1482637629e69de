/*
 * Shows a chosen currency in a form field and lets the user change it through a searchable dialog.
 * A tap on the field starts open(), which awaits the dialog; the dialog filters its own full list
 * on each edit of the search text, shows the matches through a model and a painting delegate, and
 * hands back the code of the row taken. The field then only reports that code, and its display
 * changes when the caller sets the new value. Field state lives in one options struct, and the
 * setters that affect the display end in rebuild(), which brings the frame and its content into
 * line.
 */
#include "shared/widgets/tillora_currency_picker.h"

#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_list_rows.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_currency_flag.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

constexpr int kTileHeight = 54;
constexpr int kTileGap = 4;

// The theme colours used for painting, taken afresh by current() in each paint call, so a repaint
// after a theme change uses the new ones. Optional scheme colours fall back on a related one that
// is always there.
struct Colors
{
    QColor primary;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outlineVariant;
    QColor surfaceContainer;

    static Colors current()
    {
        const TilloraTheme &theme = ThemeController::theme();
        const TilloraColorScheme &s = theme.scheme;
        Colors c;
        c.primary = ThemeController::palette().primary;
        c.surface = s.surface;
        c.onSurface = s.onSurface;
        c.onSurfaceVariant = s.onSurfaceVariant.value_or(s.onSurface);
        c.outlineVariant = s.outlineVariant.value_or(s.onBackground);
        c.surfaceContainer = s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface;
        return c;
    }
};

// Draws one line, cut with an ellipsis at the width of rect. The text is measured with the same
// font it is drawn with, otherwise the cut would not fit. The painter keeps the font and pen set
// here, so callers must not count on their earlier ones.
void drawElided(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                const QColor &color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(align | Qt::TextSingleLine), shown);
}

// Country (or name) over name, as the dialog's tiles and the field show a currency.
void drawCurrencyText(QPainter &painter, const QRectF &rect, const TilloraCurrencyOption &option,
                      const Colors &colors)
{
    const QFont first = tilloraFont(14, 600);
    const QFont second = tilloraFont(12, 400);
    const qreal h1 = QFontMetricsF(first).height();
    const qreal h2 = QFontMetricsF(second).height();
    // Centres the two lines and the 2 pixel gap as one block. With line heights 18 and 15 the
    // block is 35 high, so around a centre of 27 it starts at 9.5.
    const qreal top = rect.center().y() - (h1 + 2 + h2) / 2;
    const QString title = option.country.isEmpty() ? option.name : option.country;
    drawElided(painter, QRectF(rect.left(), top, rect.width(), h1), title, first, colors.onSurface);
    drawElided(painter, QRectF(rect.left(), top + h1 + 2, rect.width(), h2), option.name, second,
               colors.onSurfaceVariant);
}

// Holds only the rows that pass the current filter. Each change is a full model reset, which also
// drops the view's current row and selection, so no index may be kept across setOptions().
class CurrencyListModel : public QAbstractListModel
{
public:
    static constexpr int CodeRole = Qt::UserRole + 1;

    void setOptions(QList<TilloraCurrencyOption> options)
    {
        beginResetModel();
        m_options = std::move(options);
        endResetModel();
    }
    // Does no range check: row must come from a valid index of the present rows. The reference
    // ends with the next setOptions().
    const TilloraCurrencyOption &optionAt(int row) const { return m_options.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_options.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_options.size()) return {};
        const TilloraCurrencyOption &o = m_options.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return o.label();
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            return o.country.isEmpty() ? o.label()
                                       : o.label() + QStringLiteral(" (") + o.country + u')';
        case CodeRole:
            return o.code;
        default:
            return {};
        }
    }

private:
    QList<TilloraCurrencyOption> m_options;
};

class CurrencyTileDelegate : public QStyledItemDelegate
{
public:
    // The model is borrowed, not owned; the dialog makes the list the parent of both. The selected
    // code is fixed for the life of the delegate and marks the currency that was set when the
    // dialog opened.
    CurrencyTileDelegate(const CurrencyListModel *model, std::optional<QString> selected,
                         QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_selected(std::move(selected))
    {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The gap belongs to the row: 54 for the tile plus 4 below it asks for 58, and paint()
        // leaves those 4 pixels empty.
        return tilloraListRowSize(kTileHeight + kTileGap);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const TilloraCurrencyOption &o = m_model->optionAt(index.row());
        const bool selected = m_selected && *m_selected == o.code;
        const Colors colors = Colors::current();
        // The view uses one painter for its rows, so the font, pen, brush and hints changed here
        // are put back by restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        // The half pixel inset puts the 1 pixel outline on whole pixels. In a row 58 high the
        // rectangle runs from 0.5 to 53.5, and with the pen it covers exactly the 54 pixels of the
        // tile.
        const QRectF tile = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -kTileGap - 0.5);
        QColor fill =
            selected ? compositeOver(colors.primary, 0.08, colors.surface) : colors.surface;
        // Hover is blended over the fill chosen above, so a selected tile under the mouse keeps
        // its tint.
        if (option.state & QStyle::State_MouseOver)
            fill = compositeOver(colors.onSurface, 0.04, fill);
        QColor border =
            selected ? withAlpha(colors.primary, 0.55) : withAlpha(colors.outlineVariant, 0.7);
        // The focus border is for unselected tiles only; a selected one keeps its stronger 0.55
        // border, which the 0.4 here would weaken.
        if ((option.state & QStyle::State_HasFocus) && !selected)
            border = withAlpha(colors.primary, 0.4);
        painter->setPen(QPen(border, 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(tile, 8, 8);

        const QRectF content = tile.adjusted(12, 8, -12, -8);
        const QRectF flag(content.left(), content.center().y() - 18, 36, 36);
        TilloraCurrencyFlag::paint(*painter, flag, o, false);

        // Code badge on the right.
        const QFont badgeFont = tilloraFont(12, 700);
        // The badge grows with the code but is never narrower than 54, which lines up the badges
        // of short codes. An advance of 30 gives 50 and so 54; an advance of 40 gives 60, of which
        // the 6 pixel insets below leave 48 for the text, enough to avoid an ellipsis.
        const qreal badgeWidth =
            std::max<qreal>(54, QFontMetricsF(badgeFont).horizontalAdvance(o.code) + 20);
        const qreal badgeHeight = QFontMetricsF(badgeFont).height() + 12;
        const QRectF badge(content.right() - badgeWidth, content.center().y() - badgeHeight / 2,
                           badgeWidth, badgeHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? withAlpha(colors.primary, 0.14)
                                   : withAlpha(colors.surfaceContainer, 0.55));
        painter->drawRoundedRect(badge, 8, 8);
        drawElided(*painter, badge.adjusted(6, 0, -6, 0), o.code, badgeFont,
                   selected ? colors.primary : colors.onSurface, Qt::AlignCenter);

        // The text takes what is left between flag and badge, 12 pixels after the one and 8 before
        // the other. With the flag ending at 48.5 and the badge starting at 400 it runs from 60.5
        // to 392, a width of 331.5.
        const QRectF text(flag.right() + 12, content.top(), badge.left() - 8 - flag.right() - 12,
                          content.height());
        drawCurrencyText(*painter, text, o, colors);
        painter->restore();
    }

private:
    const CurrencyListModel *m_model;
    std::optional<QString> m_selected;
};

// The dialog's body: 540 by 560 where the window allows.
class PickerBody : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(540, 560); }
    QSize minimumSizeHint() const override { return QSize(260, 220); }
};

// Keeps the complete option list and the result. The result is a code stored by choose() just
// before accept(), and is read through selectedCode() once the dialog has finished.
class CurrencyPickerDialog : public TilloraDialogShell
{
public:
    CurrencyPickerDialog(QWidget *context, QList<TilloraCurrencyOption> options,
                         std::optional<QString> selected)
        : TilloraDialogShell(context)
        , m_options(std::move(options))
    {
        setObjectName(QStringLiteral("currencyPickerDialog"));
        setWindowTitle(QStringLiteral("Select Currency"));

        auto *layout = new QVBoxLayout(card());
        layout->setContentsMargins(24, 20, 24, 24);
        layout->setSpacing(16);

        auto *title = new QHBoxLayout;
        title->setSpacing(8);
        // A plain widget without paint code of its own; eventFilter() draws the globe glyph on it,
        // in the primary colour of the moment.
        auto *globe = new QWidget;
        globe->setFixedSize(24, 24);
        globe->installEventFilter(this);
        m_globe = globe;
        title->addWidget(globe);
        auto *titleText =
            new TilloraLabel(QStringLiteral("Select Currency"),
                             AppTextStyles::subtitle().withWeight(600), TilloraLabel::onSurface());
        titleText->setObjectName(QStringLiteral("currencyPickerTitle"));
        titleText->setMinimumWidth(0);
        title->addWidget(titleText, 1);
        layout->addLayout(title);

        auto *body = new PickerBody;
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        bodyLayout->setSpacing(12);

        TilloraTextField::Options searchOptions;
        searchOptions.label = QStringLiteral("Search");
        searchOptions.hint = QStringLiteral("Country, currency, or code");
        searchOptions.prefixIcon = new TilloraIcon(QStringLiteral("search"), 20, true);
        m_search = new TilloraTextField(searchOptions);
        m_search->setObjectName(QStringLiteral("currencySearchField"));
        bodyLayout->addWidget(m_search);

        m_stack = new QStackedWidget;
        m_list = new QListView;
        m_list->setObjectName(QStringLiteral("currencyList"));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setMouseTracking(true);
        // The view may measure one row and use that for the rest, which holds only while the
        // delegate's sizeHint() is the same for every row.
        m_list->setUniformItemSizes(true);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setStyleSheet(
            QStringLiteral("QListView { background: transparent; border: none; }"));
        m_model = new CurrencyListModel;
        // setModel() does not take ownership, so the list is made the parent here; the delegate
        // gets the same parent for the same reason.
        m_model->setParent(m_list);
        m_list->setModel(m_model);
        m_list->setItemDelegate(new CurrencyTileDelegate(m_model, std::move(selected), m_list));
        m_stack->addWidget(m_list);

        m_empty = new TilloraLabel(QStringLiteral("No currencies found."), AppTextStyles::body(),
                                   TilloraLabel::onSurfaceVariant());
        m_empty->setObjectName(QStringLiteral("currencyPickerEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_stack->addWidget(m_empty);
        bodyLayout->addWidget(m_stack, 1);
        layout->addWidget(body, 1);

        connect(m_search, &TilloraTextField::changed, this,
                [this](const QString &text) { filter(text); });
        connect(m_list, &QListView::clicked, this,
                [this](const QModelIndex &index) { choose(index); });
        // Brings in the Enter key on the current row, which clicked does not report.
        connect(m_list, &QListView::activated, this,
                [this](const QModelIndex &index) { choose(index); });
        if (m_search->lineEdit()) {
            m_search->lineEdit()->installEventFilter(this);
            connect(m_search->lineEdit(), &QLineEdit::returnPressed, this, [this] {
                // Enter in the search field chooses only when the filter has left a single row;
                // with several matches it would be unclear which one is meant.
                if (m_model->rowCount() == 1) choose(m_model->index(0));
            });
        }
        // Fills the list for the first time. It needs the model, the stack and the empty label, so
        // it must stay after their creation; with no options at all the dialog starts on the empty
        // label.
        filter({});
    }

    QString selectedCode() const { return m_selectedCode; }

    void showEvent(QShowEvent *event) override
    {
        TilloraDialogShell::showEvent(event);
        if (m_search->editor()) m_search->editor()->setFocus();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning true keeps the event from the widget, as the glyph is all it shows.
        if (watched == m_globe && event->type() == QEvent::Paint) {
            QPainter painter(m_globe);
            paintGlyph(painter, QRectF(m_globe->rect()), QStringLiteral("public"),
                       ThemeController::palette().primary, 22);
            return true;
        }
        // Arrow keys in the search field move through the results.
        if (m_search && watched == m_search->lineEdit() && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
                m_model->rowCount() > 0) {
                // The first arrow press only moves the focus and makes sure that a row is current,
                // row 0 if there is none. The key is consumed here, and later presses go to the
                // list itself.
                m_list->setFocus();
                if (!m_list->currentIndex().isValid()) m_list->setCurrentIndex(m_model->index(0));
                return true;
            }
        }
        return TilloraDialogShell::eventFilter(watched, event);
    }

private:
    void filter(const QString &text)
    {
        // Filters the complete list each time, not the rows now shown, so deleting a letter brings
        // rows back.
        m_model->setOptions(filterTilloraCurrencyOptions(m_options, text));
        // The cast gives both branches of the conditional one type, since a label pointer and a
        // list pointer have no common one by themselves.
        m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty)
                                                           : m_list);
    }

    void choose(const QModelIndex &index)
    {
        if (!index.isValid()) return;
        m_selectedCode = m_model->optionAt(index.row()).code;
        accept();
    }

    QList<TilloraCurrencyOption> m_options;
    TilloraTextField *m_search = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    CurrencyListModel *m_model = nullptr;
    TilloraLabel *m_empty = nullptr;
    QWidget *m_globe = nullptr;
    QString m_selectedCode;
};

// What the field shows inside its frame: a placeholder, or the flag and the currency text.
class SelectionContent : public QWidget
{
public:
    SelectionContent(const TilloraCurrencyPicker *field, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_field(field)
    {
        // Clicks pass through to the widget beneath, so that the frame can report the tap that
        // opens the dialog.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followTheme(this);
    }

    QSize sizeHint() const override
    {
        // The field publishes its compact setting as a dynamic property in rebuild(), as its
        // options are private. Until that first call the property is unset and reads as false.
        const bool compact = m_field->property("compactField").toBool();
        const TilloraCurrencyOption *o = m_field->selectedOption();
        if (!o) return QSize(120, QFontMetrics(tilloraFont(14, 500)).height());
        if (compact) return QSize(160, 28);
        // Must leave room for what paintEvent() draws: the 32 pixel flag or the two lines,
        // whichever is taller. Line heights 18 and 15 give 35; 14 and 12 give 28, so the flag
        // decides with 32.
        return QSize(200, std::max(32, QFontMetrics(tilloraFont(14, 600)).height() + 2 +
                                           QFontMetrics(tilloraFont(12, 400)).height()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Colors colors = Colors::current();
        const QRectF area = rect();
        const TilloraCurrencyOption *o = m_field->selectedOption();
        if (!o) {
            drawElided(painter, area, m_field->displayText(), tilloraFont(14, 500),
                       colors.onSurfaceVariant);
            return;
        }
        const bool compact = m_field->property("compactField").toBool();
        const qreal flagSize = compact ? 28 : 32;
        const QRectF flag(area.left(), area.center().y() - flagSize / 2, flagSize, flagSize);
        TilloraCurrencyFlag::paint(painter, flag, *o, false);
        const QRectF text = area.adjusted(flagSize + 8, 0, 0, 0);
        if (compact)
            drawElided(painter, text, m_field->displayText(), tilloraFont(14, 600),
                       colors.onSurface);
        else
            drawCurrencyText(painter, text, *o, colors);
    }

private:
    const TilloraCurrencyPicker *m_field;
};

} // namespace

QList<TilloraCurrencyOption>
filterTilloraCurrencyOptions(const QList<TilloraCurrencyOption> &options, const QString &query)
{
    // Only the query is lower-cased and contains() respects case, so matching relies on
    // searchText() giving lower-case text. A query of "  SLSH " is looked up as "slsh"; one of
    // blanks only counts as empty.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return options;
    QList<TilloraCurrencyOption> out;
    for (const TilloraCurrencyOption &o : options)
        if (o.searchText().contains(q)) out.push_back(o);
    return out;
}

// The parameters are taken by value because the coroutine outlives the caller's expression while
// it waits; references could dangle.
QCoro::Task<std::optional<QString>> showTilloraCurrencyPicker(QWidget *context,
                                                              QList<TilloraCurrencyOption> options,
                                                              std::optional<QString> selectedCode)
{
    auto *dialog = new CurrencyPickerDialog(context, std::move(options), std::move(selectedCode));
    co_return co_await awaitDialogResult(dialog,
                                         [](CurrencyPickerDialog *d) { return d->selectedCode(); });
}

TilloraCurrencyPicker::TilloraCurrencyPicker(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("currencyPicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new TilloraInputFrame(this);
    m_frame->setObjectName(QStringLiteral("currencyPickerFrame"));
    TilloraInputDecorationOptions decoration;
    decoration.label = m_options.label;
    decoration.suffixIcon = new TilloraIcon(QStringLiteral("expand_more"), 24, true);
    m_frame->setOptions(decoration);
    m_content = new SelectionContent(this);
    m_frame->setContent(m_content);
    layout->addWidget(m_frame);
    // The returned task is dropped on purpose of the signal call: QCoro starts a coroutine at once
    // and lets it run on without its task object.
    connect(m_frame, &TilloraInputFrame::tapped, this, [this] { open(); });
    // Needs both the frame and the content, so it comes last.
    rebuild();
}

// Reports nothing through onChanged or changed, so a handler can call it with the picked code
// without setting off another report.
void TilloraCurrencyPicker::setValue(const std::optional<QString> &value)
{
    m_options.value = value;
    rebuild();
}

// The value is kept even when the new list lacks it. A value of SLSH set before the options arrive
// shows the loading text, then appears as the selection once a list with that code is set.
// Pointers from selectedOption() do not survive this call.
void TilloraCurrencyPicker::setCurrencyOptions(const QList<TilloraCurrencyOption> &options)
{
    m_options.options = options;
    rebuild();
}

void TilloraCurrencyPicker::setFieldEnabled(bool enabled)
{
    m_options.enabled = enabled;
    rebuild();
}

void TilloraCurrencyPicker::setOnChanged(std::function<void(const QString &)> onChanged)
{
    m_options.onChanged = std::move(onChanged);
}

// The result points into the stored options and must not be kept past a change of them. Null
// stands both for no value and for a value without a matching option.
const TilloraCurrencyOption *TilloraCurrencyPicker::selectedOption() const
{
    if (!m_options.value) return nullptr;
    for (const TilloraCurrencyOption &o : m_options.options)
        if (o.code == *m_options.value) return &o;
    return nullptr;
}

bool TilloraCurrencyPicker::isUsable() const
{
    return m_options.enabled && !m_options.options.isEmpty();
}

QString TilloraCurrencyPicker::displayText() const
{
    const TilloraCurrencyOption *o = selectedOption();
    if (!o)
        return m_options.options.isEmpty() ? QStringLiteral("Loading currencies...")
                                           : QStringLiteral("Select currency");
    // Code SLSH with country Somaliland reads "SLSH - Somaliland". The form below has a line break
    // and serves the accessible name, while the content widget paints those two lines itself.
    if (m_options.compact)
        return o->code + QStringLiteral(" - ") + (o->country.isEmpty() ? o->name : o->country);
    return (o->country.isEmpty() ? o->name : o->country) + u'\n' + o->name;
}

void TilloraCurrencyPicker::rebuild()
{
    setProperty("compactField", m_options.compact);
    m_frame->setLabel(m_options.label);
    m_frame->setHasContent(selectedOption() != nullptr);
    m_frame->setAlwaysFloating(selectedOption() != nullptr);
    m_frame->setTappable(isUsable());
    m_frame->setEnabled(isUsable());
    m_frame->setFocusPolicy(isUsable() ? Qt::StrongFocus : Qt::NoFocus);
    const QString text = displayText();
    m_frame->setAccessibleName(m_options.label + QStringLiteral(": ") + text);
    // The content's size hint depends on the selection and the compact setting, so the layout has
    // to ask again; update() alone would repaint at the old size.
    m_content->updateGeometry();
    m_frame->updateGeometry();
    m_content->update();
    m_frame->update();
}

QCoro::Task<> TilloraCurrencyPicker::open()
{
    // m_opening stays set while the dialog is awaited, so a second tap or call cannot open another
    // one.
    if (!isUsable() || m_opening) co_return;
    QPointer<TilloraCurrencyPicker> self(this);
    m_opening = true;
    const std::optional<QString> picked =
        co_await showTilloraCurrencyPicker(this, m_options.options, m_options.value);
    // The field may have been destroyed during the wait, so this check must come before any member
    // is touched.
    if (!self) co_return;
    // Cleared before the test for a pick, otherwise a dismissed dialog would leave the field
    // unable to open again.
    m_opening = false;
    if (!picked) co_return;
    if (m_options.onChanged) m_options.onChanged(*picked);
    // The callback may have destroyed the field, hence the second check before the signal. A pick
    // equal to the present value is reported too.
    if (self) Q_EMIT changed(*picked);
}

} // namespace mirvanto
