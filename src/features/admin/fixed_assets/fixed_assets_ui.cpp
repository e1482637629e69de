/*
 * Builds the widgets of the fixed-assets page, from titled panels, notices and list rows to form
 * fields, the asset picture and the form dialog. The builder functions take no parent, so the
 * caller has to put what they return into a layout or otherwise own it. Server rows reach the
 * screen by two paths: lookup turns them into the entries of a ChoiceField, and simpleList turns
 * them into tappable frames, which scrollingList puts inside the area made by clearScroll. A
 * FormDialog is constructed first, then filled through body() and addAction; submit runs a request
 * between two setBusy calls and accepts the dialog only if the work returned true.
 */
#include "features/admin/fixed_assets/fixed_assets_ui.h"

#include "core/network/image_cache.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_status_pill.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUrl>

namespace mirvanto::fixed_assets_ui {

namespace fa = fixed_assets;

// The child may be null, which gives a panel with only its title band. Otherwise the frame takes
// ownership of it. With expand the child gets the stretch and the frame itself also asks for spare
// height; both are needed, since a stretch inside a frame that does not grow has nothing to share
// out.
QFrame *panel(const QString &title, QWidget *child, bool expand)
{
    auto *frame = box(QStringLiteral("faPanel"), 8);
    // Panels share one object name, so the title is also kept as a property that tells them apart.
    frame->setProperty("panelTitle", title);
    auto *column = new QVBoxLayout(frame);
    // The 1 px margin keeps the band and the child off the frame's border line.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto *band = box(QStringLiteral("faPanelBand"), 0, tableHeader, tableHeader, frame);
    module_kit::themedSheet(band, [] {
        return QStringLiteral("QFrame#faPanelBand { background: %1; border: none; "
                              "border-top-left-radius: 8px; "
                              "border-top-right-radius: 8px; }")
            .arg(tableHeader().name(QColor::HexArgb));
    });
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(12, 10, 12, 10);
    auto *titleLabel = label(title, 16, 700, {}, band);
    titleLabel->setObjectName(QStringLiteral("faPanelTitle"));
    bandRow->addWidget(titleLabel);
    column->addWidget(band);
    if (child) {
        child->setParent(frame);
        column->addWidget(child, expand ? 1 : 0);
    }
    if (expand) frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return frame;
}

// The button appears only when there is both a label and a callable action; a label alone gives
// just the icon and message. The equal stretches above and below hold the group in the middle of
// whatever height it gets.
QWidget *emptyState(const QString &message, const QString &actionLabel,
                    std::function<void()> action)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("faEmptyState"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(glyph(QStringLiteral("precision_manufacturing"), muted(), 42, w), 0,
                      Qt::AlignHCenter);
    auto *text = label(message, 14, 400, muted, w);
    text->setObjectName(QStringLiteral("faEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    // The action is tested before it is moved into the button; after the move it must not be used
    // again.
    if (!actionLabel.isEmpty() && action) {
        auto *button = new TilloraButton(actionLabel, std::move(action),
                                         TilloraButtonVariant::primary, QStringLiteral("add"), w);
        button->setObjectName(QStringLiteral("faEmptyAction"));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return w;
}

// Only shows the notice. It disables nothing, so the caller has to withhold the editing actions
// itself.
QFrame *accessBanner()
{
    auto *frame = box(QStringLiteral("faAccessBanner"), 8, withAlpha(fa::kAmber, 0.09),
                      withAlpha(fa::kAmber, 0.35));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(glyph(QStringLiteral("lock"), fa::kAmber, 20, frame), 0, Qt::AlignTop);
    auto *text = label(QStringLiteral("You have view-only access. Ask an administrator for Fixed "
                                      "Assets management permissions to register or update "
                                      "assets."),
                       13, 500, {}, frame);
    text->setObjectName(QStringLiteral("faAccessBannerText"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return frame;
}

QLabel *statusPill(const QString &status)
{
    return module_kit::statusPill(QStringLiteral("faStatusPill"), fa::titleCase(status),
                                  fa::statusColor(status), true);
}

// The 20 px radius is half of the fixed 40 px side, which is what makes the square label a circle;
// change the two together. The sheet's lambda keeps its own copy of the status, because it can run
// after this function has returned.
QWidget *statusIcon(const QString &status)
{
    const QColor color = fa::statusColor(status);
    auto *circle = new QLabel;
    circle->setObjectName(QStringLiteral("faStatusIcon"));
    circle->setFixedSize(40, 40);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(TilloraIcons::pixmap(fa::statusIcon(status), color, 22));
    module_kit::themedSheet(circle, [status] {
        return QStringLiteral("QLabel { background: %1; border-radius: 20px; }")
            .arg(withAlpha(fa::statusColor(status), 0.10).name(QColor::HexArgb));
    });
    return circle;
}

// The tile is first made from colours worked out now, then styled again with functions that give
// the same colours. Keep spec.fill and the styleBox branches in step, or the tile will be built
// with one fill and restyled with another.
QFrame *miniValue(const QString &name, const QString &value, bool highlight)
{
    module_kit::MetricTileSpec spec;
    spec.objectName = QStringLiteral("faMiniValue");
    spec.label = name;
    spec.value = value;
    spec.valueLine = {16, 700,
                      highlight ? module_kit::KitColor(primary) : module_kit::KitColor(text), false,
                      QStringLiteral("faMiniValueText")};
    spec.withDetail = false;
    spec.margins = QMargins(12, 10, 12, 10);
    spec.linesAtTop = false;
    spec.fill = highlight ? withAlpha(primary(), 0.08) : tableHeader();
    spec.border = border();
    QFrame *tile = module_kit::metricTile(spec);
    if (highlight)
        module_kit::styleBox(
            tile, spec.radius, [] { return withAlpha(primary(), 0.08); }, border);
    else
        module_kit::styleBox(tile, spec.radius, tableHeader, border);
    tile->setMinimumWidth(190);
    return tile;
}

// Unlike emptyState, this adds the button whatever the label and action are, so callers should
// pass both. The text column has the only stretch, so a long subtitle wraps while the icon and
// button keep their width.
QFrame *sectionActionBar(const QString &title, const QString &subtitle, const QString &icon,
                         const QString &actionLabel, std::function<void()> action)
{
    auto *bar = box(QStringLiteral("faSectionActionBar"), 8);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *square = new QLabel(bar);
    square->setFixedSize(44, 44);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(TilloraIcons::pixmap(icon, primary(), 24));
    module_kit::themedSheet(square, [] {
        return QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
            .arg(withAlpha(primary(), 0.10).name(QColor::HexArgb));
    });
    row->addWidget(square);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, 16, 700, {}, bar));
    auto *sub = label(subtitle, 12, 400, muted, bar);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto *button = new TilloraButton(actionLabel, std::move(action), TilloraButtonVariant::primary,
                                     QStringLiteral("add"), bar);
    button->setObjectName(QStringLiteral("faSectionAction"));
    button->setButtonHeight(38);
    row->addWidget(button);
    return bar;
}

QLabel *formSectionLabel(const QString &value)
{
    auto *l = label(value, 16, 700, primary);
    l->setObjectName(QStringLiteral("faFormSectionLabel"));
    l->setContentsMargins(0, 4, 0, 8);
    return l;
}

// The icon is aligned to the top so that it stays beside the first line when the text wraps.
QFrame *formInfo(const QString &icon, const QString &value)
{
    auto *frame = box(QStringLiteral("faFormInfo"), 8, tableHeader, border);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(glyph(icon, iconColor(), 18, frame), 0, Qt::AlignTop);
    auto *t = label(value, 12, 400, muted, frame);
    t->setObjectName(QStringLiteral("faFormInfoText"));
    t->setWordWrap(true);
    row->addWidget(t, 1);
    return frame;
}

// The same number serves as least and greatest line count, so the field's height does not follow
// its text. The validator is installed only when a required message is given.
TilloraTextField *field(const QString &objectName, const QString &name, const QString &value,
                        int lines, const QString &requiredMessage)
{
    TilloraTextField::Options options;
    options.label = name;
    options.minLines = lines;
    options.maxLines = lines;
    if (!requiredMessage.isEmpty())
        options.validator = [requiredMessage](const QString &t) -> std::optional<QString> {
            if (t.trimmed().isEmpty()) return requiredMessage;
            return std::nullopt;
        };
    auto *f = new TilloraTextField(options);
    f->setObjectName(objectName);
    f->setText(value);
    return f;
}

namespace {

// Holds two widgets in one box layout and turns the layout's direction instead of rebuilding it,
// so the widgets keep their contents and focus. Both have stretch 1 and share the width evenly
// where their size limits allow.
class TwoFields : public QWidget
{
public:
    TwoFields(QWidget *first, QWidget *second)
    {
        setObjectName(QStringLiteral("faTwoFields"));
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
        m_layout->addWidget(first, 1);
        m_layout->addWidget(second, 1);
    }

protected:
    // The choice depends on this widget's own width, not the window's, so a pair in a narrow
    // dialog stacks even on a wide screen. At 520 px the fields sit side by side; at 519 px they
    // stack.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const auto direction =
            event->size().width() >= 520 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() != direction) m_layout->setDirection(direction);
    }

private:
    QBoxLayout *m_layout = nullptr;
};

// A frame that calls onTap when the left button is released inside it. Dragging off the frame
// before letting go cancels the tap; releases that are not taps go on to QFrame.
class TapFrame : public QFrame
{
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onTap && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
            // The callback is copied first because it may delete this frame, for instance by
            // rebuilding the list, and that would destroy onTap while it runs. For the same reason
            // nothing here touches the frame after the call.
            auto tap = onTap;
            tap();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
};

} // namespace

QWidget *twoFields(QWidget *first, QWidget *second)
{
    return new TwoFields(first, second);
}

// Keeps the value separately from the combo box. Items are added in the order of m_entries, so a
// combo index is also an entry index; the activated handler, choose and sync all rely on that.
ChoiceField::ChoiceField(const QString &objectName, const QString &name, QList<Entry> entries,
                         QJsonValue value, QWidget *parent)
    : QWidget(parent)
    , m_entries(std::move(entries))
    , m_value(std::move(value))
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(label(name, 12, 500, muted, this));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(objectName + QStringLiteral("Combo"));
    m_combo->setPlaceholderText(name);
    for (const Entry &e : m_entries)
        m_combo->addItem(QFontMetrics(m_combo->font()).elidedText(e.text, Qt::ElideRight, 420));
    styleTilloraInput(m_combo);
    m_combo->setMinimumHeight(40);
    // QComboBox emits activated for a person's choice and not for setCurrentIndex, so sync and
    // setValue change the box without emitting picked. It also fires when the current item is
    // chosen again, so picked can arrive with an unchanged value.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_entries.size()) return;
        m_value = m_entries.at(index).value;
        Q_EMIT picked(m_value);
    });
    column->addWidget(m_combo);
    sync();
}

// Reads the held value and not the combo box, so an id that has no entry is still reported while
// the box shows no selection.
std::optional<qint64> ChoiceField::id() const
{
    return fixed_assets::asNullableInt(m_value);
}

void ChoiceField::setValue(const QJsonValue &value)
{
    m_value = value;
    sync();
}

void ChoiceField::setFieldEnabled(bool enabled)
{
    m_combo->setEnabled(enabled);
}

// Compares the full text exactly and takes the first match. It emits picked itself, because
// setCurrentIndex does not trigger activated. With no match it returns false and leaves value and
// selection as they were.
bool ChoiceField::choose(const QString &wanted)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).text != wanted) continue;
        m_combo->setCurrentIndex(int(i));
        m_value = m_entries.at(i).value;
        Q_EMIT picked(m_value);
        return true;
    }
    return false;
}

// Finds the first entry equal to m_value and selects it. A null entry also stands for an undefined
// value; numbers and strings match only their own kind, so 7 does not match "7". Other JSON kinds
// match nothing. Without a match the index stays -1, which clears the selection and shows the
// placeholder, and m_value is left alone.
void ChoiceField::sync()
{
    int index = -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QJsonValue &v = m_entries.at(i).value;
        const bool same =
            (v.isNull() && (m_value.isNull() || m_value.isUndefined())) ||
            (v.isDouble() && m_value.isDouble() && v.toDouble() == m_value.toDouble()) ||
            (v.isString() && m_value.isString() && v.toString() == m_value.toString());
        if (same) {
            index = int(i);
            break;
        }
    }
    m_combo->setCurrentIndex(index);
}

// Both the row ids and the selected id are stored as doubles, so that sync compares number with
// number; whole numbers stay exact up to 2^53. With nothing selected the value is null, which
// selects "Not assigned" if optional is set and otherwise leaves the placeholder.
ChoiceField *lookup(const QString &objectName, const QString &name,
                    const std::optional<qint64> &selected, const QList<QJsonObject> &rows,
                    bool optional)
{
    QList<ChoiceField::Entry> entries;
    if (optional) entries.push_back({QStringLiteral("Not assigned"), QJsonValue(QJsonValue::Null)});
    for (const QJsonObject &row : rows) {
        QString t;
        // The order of the keys is their priority. A row with a null "name", no "label",
        // "asset_number" "A-12" and "asset_name" "Forklift" reads "A-12 • Forklift". Only missing
        // and null values are passed over: an empty "name" ends the search too.
        for (const char *key : {"name", "label", "asset_number", "username"}) {
            const QJsonValue v = row.value(QLatin1String(key));
            if (!v.isUndefined() && !v.isNull()) {
                t = lenient::textForm(v);
                break;
            }
        }
        const QString assetName = fa::text(row, "asset_name");
        if (!assetName.isEmpty()) t += QStringLiteral(" • ") + assetName;
        entries.push_back({t, QJsonValue(double(fa::asInt(row.value(QStringLiteral("id")))))});
    }
    const QJsonValue value =
        selected ? QJsonValue(double(*selected)) : QJsonValue(QJsonValue::Null);
    return new ChoiceField(objectName, name, std::move(entries), value);
}

QWidget *simpleList(const SimpleListSpec &spec)
{
    if (spec.rows.isEmpty()) {
        QWidget *empty = emptyState(spec.emptyText);
        // The empty state has an object name of its own, so the list's name is kept in a property
        // instead.
        empty->setProperty("listName", spec.objectName);
        return empty;
    }
    auto *list = new QWidget;
    list->setObjectName(spec.objectName);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < spec.rows.size(); ++i) {
        // The row is copied because the tap callback captures it and outlives the spec, which the
        // caller may drop once the list is built. The callback itself is copied below for the same
        // reason.
        const QJsonObject row = spec.rows.at(i);
        if (i > 0) {
            QWidget *line = module_kit::divider(list);
            column->addWidget(line);
        }
        auto *item = new TapFrame;
        item->setObjectName(QStringLiteral("faListRow"));
        item->setProperty("rowIndex", int(i));
        if (spec.onTap) {
            auto tap = spec.onTap;
            item->onTap = [tap, row] { tap(row); };
            item->setCursor(Qt::PointingHandCursor);
        }
        auto *h = new QHBoxLayout(item);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A missing title, subtitle or trailing function gives an empty text, so a spec may leave
        // them unset.
        auto *title = label(spec.title ? spec.title(row) : QString(), 14, 600, {}, item);
        title->setObjectName(QStringLiteral("faListTitle"));
        // A long title wraps in a narrow window, beside the trailing text.
        title->setWordWrap(true);
        texts->addWidget(title);
        const QString subtitleText = spec.subtitle ? spec.subtitle(row) : QString();
        auto *subtitle = label(subtitleText, 12, 400, muted, item);
        subtitle->setObjectName(QStringLiteral("faListSubtitle"));
        subtitle->setWordWrap(true);
        // Limits the wrapped subtitle to two lines: with a line spacing of 15 px the limit is 15 *
        // 2 + 2 = 32 px, and further lines are cut off.
        subtitle->setMaximumHeight(QFontMetrics(subtitle->font()).lineSpacing() * 2 + 2);
        texts->addWidget(subtitle);
        h->addLayout(texts, 1);
        auto *trailing =
            label(spec.trailing ? spec.trailing(row) : QString(), 13, 600, primary, item);
        trailing->setObjectName(QStringLiteral("faListTrailing"));
        trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        trailing->setMaximumWidth(230);
        h->addWidget(trailing);
        column->addWidget(item);
    }
    // Given more height than its rows (a dialog's least height), the rows keep theirs.
    column->addStretch(1);
    return list;
}

ClearScroll clearScroll(const QString &objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget;
    // This rule has no selector, so Qt applies it to the widgets inside the page as well, unless
    // their own sheets say otherwise. Until the caller passes the page to setWidget it has no
    // parent, and the caller owns it.
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    return {scroll, content};
}

QWidget *scrollingList(const SimpleListSpec &spec)
{
    const ClearScroll area = clearScroll(spec.objectName + QStringLiteral("Scroll"));
    QScrollArea *scroll = area.scroll;
    QWidget *holder = area.content;
    QWidget *content = simpleList(spec);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);
    // The empty state gets no stretch beside it, so it takes the full height and its own stretches
    // can centre the message.
    if (!spec.rows.isEmpty()) column->addStretch(1);
    // The page already has its layout and content here; QScrollArea needs that done before
    // setWidget for the content to show.
    scroll->setWidget(holder);
    return scroll;
}

AssetImagePreview::AssetImagePreview(const QString &name, const QByteArray &bytes,
                                     const QString &url, bool cover, QWidget *parent)
    : QWidget(parent)
    , m_cover(cover)
{
    setObjectName(QStringLiteral("faImagePreview"));
    setContent(name, bytes, url);
}

// Replaces all three inputs at once, so pass the ones that should stay as well. The address is
// trimmed, so one made only of spaces counts as none.
void AssetImagePreview::setContent(const QString &name, const QByteArray &bytes, const QString &url)
{
    m_name = name;
    m_bytes = bytes;
    m_url = url.trimmed();
    reload();
}

QString AssetImagePreview::initialsText() const
{
    return fa::initials(m_name);
}

// Drops the old picture first, so the placeholder shows while a new one is being fetched. Bytes
// win over the address: if they cannot be decoded the image stays null and the placeholder
// appears, without trying the address. A cached picture is used at once.
void AssetImagePreview::reload()
{
    m_image = QImage();
    if (!m_bytes.isEmpty()) {
        m_image = QImage::fromData(m_bytes);
    } else if (!m_url.isEmpty()) {
        const QUrl url(m_url);
        m_image = ImageCache::instance().cached(url);
        if (m_image.isNull()) {
            QPointer<AssetImagePreview> self(this);
            const QString wanted = m_url;
            ImageCache::instance().fetch(url, {}, this, [self, wanted](const QImage &image) {
                // The reply can come after the widget is gone or has been given other content. It
                // is used only if the widget still exists, still wants this address and has not
                // received bytes in the meantime; otherwise a late picture would replace a newer
                // one.
                if (!self || self->m_url != wanted || !self->m_bytes.isEmpty()) return;
                self->m_image = image;
                self->update();
            });
        }
    }
    update();
}

void AssetImagePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the edges in by half a pixel centres the 1 px border on whole pixels, so it is drawn
    // sharp and not cut at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, tableHeader());
    p.save();
    p.setClipPath(path);
    if (!m_image.isNull()) {
        // Cover fills the box and lets the clip cut the rest; otherwise the whole picture fits
        // inside. For a 200x100 box and a 400x400 picture, cover gives 200x200 placed at y = (100
        // - 200) / 2 = -50, and fitting gives 100x100 placed at x = 50.
        QSize target = m_image.size().scaled(size(), m_cover ? Qt::KeepAspectRatioByExpanding
                                                             : Qt::KeepAspectRatio);
        const QRect place(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2),
                          target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(place, m_image);
    } else {
        const QPixmap icon = TilloraIcons::pixmap(QStringLiteral("image"), muted(), 30);
        // The placeholder stacks a 30 px icon, a 4 px gap and an 18 px text line, 52 px in all. In
        // a box 120 px high it starts at (120 - 52) / 2 = 34, and the text starts 30 + 4 px lower,
        // at 68.
        const int total = 30 + 4 + 18;
        const int top = (height() - total) / 2;
        p.drawPixmap((width() - 30) / 2, top, icon);
        p.setPen(muted());
        p.setFont(tilloraFont(14, 700));
        p.drawText(QRect(0, top + 34, width(), 18), Qt::AlignCenter, initialsText());
    }
    // Removes the clip before the border is drawn; the clip follows the same path and would cut
    // off the outer half of the line.
    p.restore();
    p.setPen(QPen(border(), 1));
    p.drawPath(path);
}

// Lays out the card from top to bottom: title row, scrolling body, then the row of actions. The
// lead and trail widgets may be null; when given they end up owned by the card. The body and the
// action row start empty.
FormDialog::FormDialog(QWidget *context, const QString &objectName, const QString &title, int width,
                       QWidget *titleLead, QWidget *titleTrail)
    : TilloraDialogShell(context)
{
    setObjectName(objectName);
    setCardRadius(16);
    const auto paintCard = [this] {
        setCardColor(surface());
        setCardBorder(border(), 1);
    };
    paintCard();
    followTheme(this, paintCard);
    setFillWidth(true);
    setFollowContent(true);
    setMaximumCardSize([width](const QSize &window) {
        // The width argument is the room for content, and the extra 32 px are the card's 16 px
        // side margins. For a width of 560, a 1000 px window gives min(952, 592) = 592, and a 300
        // px window gives the floor of 280. std::clamp needs its lower bound not above its upper
        // one, so width must be at least 248.
        return QSize(std::clamp(window.width() - 48, 280, width + 32), window.height() - 32);
    });
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(16, 16, 16, 12);
    outer->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    if (titleLead) head->addWidget(titleLead, 0, Qt::AlignTop);
    auto *titleLabel = label(title, 18, 700, {}, card());
    titleLabel->setObjectName(QStringLiteral("faDialogTitle"));
    titleLabel->setWordWrap(true);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(titleLabel);
    m_subtitle = label({}, 13, 400, muted, card());
    m_subtitle->setObjectName(QStringLiteral("faDialogSubtitle"));
    m_subtitle->setWordWrap(true);
    // Hidden until setSubtitle gives it text, since a hidden widget takes no room or spacing in
    // the layout.
    m_subtitle->hide();
    titles->addWidget(m_subtitle);
    head->addLayout(titles, 1);
    if (titleTrail) head->addWidget(titleTrail, 0, Qt::AlignTop);
    outer->addLayout(head);

    m_bodyWidget = new QWidget;
    m_bodyWidget->setObjectName(QStringLiteral("faDialogBody"));
    // The rule names the body's object name so that the transparency stays on the body and does
    // not reach the fields inside it.
    m_bodyWidget->setStyleSheet(
        QStringLiteral("QWidget#faDialogBody { background: transparent; }"));
    m_body = new QVBoxLayout(m_bodyWidget);
    m_body->setContentsMargins(0, 0, 4, 0);
    m_body->setSpacing(8);
    // The body asks for its whole height, so the dialog grows with what appears in it (a
    // preview, a note) up to the window, and scrolls only beyond that.
    auto *scroll = new TilloraFitScrollArea(m_bodyWidget, card());
    scroll->setObjectName(QStringLiteral("faDialogScroll"));
    // A body given a least height (a run's or a count's list) is held whole when there is room.
    scroll->setCountLeastHeight(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);

    m_actions = new QWidget(card());
    auto *flow = new TilloraFlowLayout(m_actions, 8);
    flow->setRowAlignment(Qt::AlignRight);
    outer->addWidget(m_actions);
}

// The button is also recorded in m_buttons, whose order setBusy uses to match each button with its
// saved enabled state.
TilloraButton *FormDialog::addAction(const QString &objectName, const QString &name,
                                     TilloraButtonVariant variant, const QString &icon,
                                     std::function<void()> onPressed)
{
    auto *button = new TilloraButton(name, std::move(onPressed), variant, icon, m_actions);
    button->setObjectName(objectName);
    button->setButtonHeight(40);
    m_actions->layout()->addWidget(button);
    m_buttons.push_back(button);
    return button;
}

void FormDialog::clearActions()
{
    // deleteLater leaves the button alive until control is back in the event loop, so a button's
    // own handler may call this. The entries are guarded pointers because a button can also be
    // destroyed elsewhere.
    for (const QPointer<TilloraButton> &b : m_buttons)
        if (b) b->deleteLater();
    m_buttons.clear();
}

void FormDialog::setSubtitle(const QString &value)
{
    m_subtitle->setText(value);
    m_subtitle->setVisible(!value.isEmpty());
}

// Does nothing while busy, so a choice cannot close the dialog under a running request. The key is
// stored before accept, so that code reacting to the closing can already read choice().
void FormDialog::closeWith(const QString &key)
{
    if (m_busy) return;
    m_choice = key;
    accept();
}

// Going busy saves which buttons were enabled, disables them all and shows loading on the given
// one; going idle undoes this. The button argument matters only when going busy, since loading is
// cleared on every remaining button afterwards.
void FormDialog::setBusy(bool busy, TilloraButton *button)
{
    m_busy = busy;
    // The base class must be named: a plain setBusy(busy) would find this method again and recurse
    // without end.
    TilloraDialogShell::setBusy(busy);
    if (busy) {
        m_enabled.clear();
        for (const QPointer<TilloraButton> &b : m_buttons) {
            // Saves one entry per button, false for a destroyed one, so the positions stay
            // aligned. With Save enabled and Delete disabled the list is {true, false}, and Delete
            // is still disabled afterwards.
            m_enabled.push_back(b && b->isEnabled());
            if (b) b->setEnabled(false);
        }
        if (button) button->setLoading(true);
        // Disabling the parent and not the single fields means that a field disabled on its own
        // account stays so when the body is enabled again.
        m_bodyWidget->setEnabled(false);
    } else {
        for (qsizetype i = 0; i < m_buttons.size(); ++i) {
            const QPointer<TilloraButton> &b = m_buttons.at(i);
            if (!b) continue;
            b->setLoading(false);
            // A button added while busy has no saved state and ends up enabled.
            b->setEnabled(m_enabled.value(i, true));
        }
        m_bodyWidget->setEnabled(true);
    }
}

// A second call while one is running returns at once, so a double press does not start the work
// twice. The work is taken by value and lives in the coroutine, so its captures last until the
// awaited task is done.
QCoro::Task<> FormDialog::submit(TilloraButton *button, std::function<QCoro::Task<bool>()> work)
{
    if (m_busy) co_return;
    QPointer<FormDialog> self(this);
    QPointer<TilloraButton> pressed(button);
    setBusy(true, button);
    bool close = false;
    try {
        QCoro::Task<bool> running = work();
        close = co_await std::move(running);
    } catch (...) {
        close = false;
    }
    // The dialog may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
    // Busy is lifted before accept, so the dialog closes from its idle state; when the work
    // failed, this also gives the form back for another try.
    setBusy(false, pressed);
    if (close) accept();
}

} // namespace mirvanto::fixed_assets_ui
