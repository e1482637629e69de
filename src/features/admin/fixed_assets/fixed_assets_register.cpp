/*
 * Draws the asset register as a grid of painted cards and builds the page's registration guide.
 * The page pushes its filters and rows into the register view, which passes the rows to a list
 * model. A delegate then paints each card from the row's JSON. Cards hold no child widgets, so
 * painting, clicks and tool tips share the same static rectangle helpers to agree on where the
 * actions button lies. User input travels the other way, through view signals and optional
 * callbacks, to page methods that change the filters and reload or open a dialog. Page callbacks
 * hold a guarded pointer, so one that outlives the page does nothing.
 */
#include "features/admin/fixed_assets/fixed_assets_register.h"

#include "core/network/image_cache.h"
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QUrl>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

// Replaces the whole list inside a model reset, so attached views drop their old indexes and lay
// out again. Rows have no incremental update path here.
void AssetGridModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A valid parent means a view is asking for children of an asset. The list is flat, so the answer
// there has to be 0.
int AssetGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The display role gives the name, or the asset number when the name is empty. The user role
// carries the complete row as a variant map, which paint() turns back into a JSON object. Invalid
// or out-of-range indexes and other roles give an empty variant.
QVariant AssetGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        const QString name = fa::text(row, "name");
        return name.isEmpty() ? fa::text(row, "asset_number") : name;
    }
    if (role == Qt::UserRole) return row.toVariantMap();
    return {};
}

// The money formatter may be an empty function; paint() checks it and then draws no amount.
AssetCardDelegate::AssetCardDelegate(std::function<QString(const QJsonObject &)> money,
                                     QObject *parent)
    : QStyledItemDelegate(parent)
    , m_money(std::move(money))
{}

// Only stores the values. It announces no size change, so the caller must run a new layout
// afterwards, as AssetGridView::relayout() does.
void AssetCardDelegate::setCardSize(QSize size, bool compact)
{
    m_size = size;
    m_compact = compact;
}

// The extra 8 pixels are the 4-pixel border that cardRect() takes off each side of the cell.
// Change the two together, along with the grid size in relayout().
QSize AssetCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_size + QSize(8, 8);
}

QRect AssetCardDelegate::cardRect(const QRect &cell)
{
    return cell.adjusted(4, 4, -4, -4);
}

// Places a 34 by 30 button 8 pixels in from the card's right and bottom edges. The + 1 is needed
// because QRect's right() and bottom() name the last pixel inside the rectangle. For a 170 by 210
// card at 0,0, right() is 169 and bottom() is 209, so the button starts at 128,172 and ends at
// 161,201.
QRect AssetCardDelegate::actionsRect(const QRect &card)
{
    return QRect(card.right() - 8 - 34 + 1, card.bottom() - 8 - 30 + 1, 34, 30);
}

// Paints from top to bottom: background, picture or placeholder, title, status row, then amount
// and actions icon. The lower rows are measured from the card's bottom edge and the title gets
// what is left under the picture. With a 170 by 210 card that is not compact, the picture covers y
// 8 to 111, the title 116 to 141, the status row 146 to 167 and the amount row 172 to 201.
void AssetCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const QJsonObject row = QJsonObject::fromVariantMap(index.data(Qt::UserRole).toMap());
    const QRect card = cardRect(option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half-pixel inset centres the 1-pixel border on whole pixels, which keeps it sharp under
    // antialiasing.
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->fillPath(outline, ui::surface());
    if (option.state & QStyle::State_MouseOver)
        p->fillPath(outline, ui::withAlpha(ui::primary(), 0.05));
    p->setPen(QPen(ui::border(), 1));
    p->drawPath(outline);

    const QRect inner = card.adjusted(8, 8, -8, -8);
    const int imageHeight = m_compact ? 92 : 104;
    const QRect image(inner.left(), inner.top(), inner.width(), imageHeight);
    QPainterPath imagePath;
    imagePath.addRoundedRect(QRectF(image), 8, 8);
    p->fillPath(imagePath, ui::tableHeader());
    const QString name = fa::text(row, "name");
    const std::optional<QString> url = fa::imageUrl(row);
    QImage picture;
    // Painting cannot wait for a download, so a cached picture is used at once and a missing one
    // is requested while the placeholder is drawn. The callback only asks for a repaint, and that
    // next paint looks in the cache again.
    if (url) {
        const QUrl address(*url);
        picture = ImageCache::instance().cached(address);
        if (picture.isNull()) {
            // The view can be destroyed before the picture arrives, hence the guarded pointer. The
            // casts are needed because paint() is const and the style option exposes its widget as
            // const.
            QPointer<QWidget> view(const_cast<QWidget *>(option.widget));
            ImageCache::instance().fetch(address, {}, const_cast<AssetCardDelegate *>(this),
                                         [view](const QImage &) {
                                             if (view) view->update();
                                         });
        }
    }
    // This inner save limits the rounded clip to the picture or placeholder. Without the matching
    // restore, the title and the rows below it would be clipped away.
    p->save();
    p->setClipPath(imagePath);
    if (!picture.isNull()) {
        // Fits the whole picture inside the area without cropping it. A 400 by 200 picture in a
        // 154 by 104 area becomes 154 by 77 and is centred, leaving the table header colour
        // visible above and below.
        const QSize target = picture.size().scaled(image.size(), Qt::KeepAspectRatio);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(
            QRect(image.center() - QPoint(target.width() / 2, target.height() / 2), target),
            picture);
    } else {
        // Centres a block 52 pixels high: a 30-pixel icon, a 4-pixel gap and an 18-pixel line of
        // initials. In a 104-pixel area it begins 26 pixels down.
        const int top = image.top() + (image.height() - 52) / 2;
        p->drawPixmap(image.center().x() - 15, top,
                      TilloraIcons::pixmap(QStringLiteral("image"), ui::muted(), 30));
        p->setPen(ui::muted());
        p->setFont(tilloraFont(14, 700));
        p->drawText(QRect(image.left(), top + 34, image.width(), 18), Qt::AlignCenter,
                    fa::initials(name));
    }
    p->restore();
    // Drawn after the clip is lifted, so the outline lies on top of the picture's edge at its full
    // width.
    p->setPen(QPen(ui::border(), 1));
    p->drawPath(imagePath);

    const QString status = lenient::toString(row.value(QStringLiteral("status")));
    const QString number = fa::text(row, "asset_number");
    const QString title = name.isEmpty() ? number : name;
    // Height kept free under the title: the 30-pixel amount row, a 4-pixel gap and the 22-pixel
    // status row. The same numbers appear in the rectangles below and in actionsRect(), so they
    // must change together.
    const int bottomRows = 30 + 4 + 22;
    const QRect titleRect(inner.left(), image.bottom() + 5, inner.width(),
                          inner.bottom() - bottomRows - image.bottom() - 8);
    p->setPen(ui::text());
    p->setFont(tilloraFont(14, 600));
    const QFontMetrics titleMetrics(p->font());
    // Allows one or two lines, and at least one even when the space is shorter than a line. A
    // 26-pixel title area with a line spacing of 19 gives one line; 40 pixels would give two.
    const int lines = std::max(1, std::min(2, titleRect.height() / titleMetrics.lineSpacing()));
    QString shown = title;
    // Elision works on a single run of text, so the width of all lines is treated as one long
    // line. With two lines of 154 pixels, a title up to 308 pixels wide stays whole and a longer
    // one is cut to 300. The 8 pixels held back leave some slack for word wrapping.
    if (titleMetrics.horizontalAdvance(title) > titleRect.width() * lines)
        shown = titleMetrics.elidedText(title, Qt::ElideRight, titleRect.width() * lines - 8);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);

    const QRect statusRow(inner.left(), inner.bottom() - 30 - 4 - 22 + 1, inner.width(), 22);
    const QString pillText = fa::titleCase(status);
    p->setFont(tilloraFont(12, 600));
    // Measured with the bold 12-pixel font set just above, so the font must be set first. The 16
    // pixels give 8 on each side of the text. An empty status gives width 0, and then no pill is
    // drawn.
    const int pillWidth =
        pillText.isEmpty() ? 0 : QFontMetrics(p->font()).horizontalAdvance(pillText) + 16;
    const QRect pill(statusRow.right() - pillWidth + 1, statusRow.top(), pillWidth,
                     statusRow.height());
    if (pillWidth > 0) {
        const QColor color = fa::statusColor(status);
        QPainterPath pillPath;
        pillPath.addRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p->fillPath(pillPath, ui::withAlpha(color, 0.10));
        p->setPen(QPen(ui::withAlpha(color, 0.35), 1));
        p->drawPath(pillPath);
        p->setPen(color);
        p->drawText(pill, Qt::AlignCenter, pillText);
    }
    p->setFont(tilloraFont(12, 400));
    p->setPen(ui::muted());
    // The number gets the room left of the pill, less a 4-pixel gap, and is elided to fit. When a
    // row has no asset number, the status text takes its place.
    const QRect numberRect(statusRow.left(), statusRow.top(), statusRow.width() - pillWidth - 4,
                           statusRow.height());
    const QString second = number.isEmpty() ? pillText : number;
    p->drawText(numberRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(second, Qt::ElideRight, numberRect.width()));

    const QRect actions = actionsRect(card);
    // Stops 4 pixels before the actions button so that a long amount is elided and never runs
    // under the icon.
    const QRect moneyRect(inner.left(), actions.top(), actions.left() - inner.left() - 4, 30);
    p->setFont(tilloraFont(13, 700));
    p->setPen(ui::primary());
    const QString amount = m_money ? m_money(row) : QString();
    p->drawText(moneyRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(amount, Qt::ElideRight, moneyRect.width()));
    // Half of the 18-pixel icon is subtracted on each axis to centre it in the button's larger
    // click area.
    p->drawPixmap(actions.center().x() - 9, actions.center().y() - 9,
                  TilloraIcons::pixmap(QStringLiteral("more_vert"), ui::muted(), 18));
    p->restore();
}

// The model and delegate are created before the view settings because resizeEvent() reaches
// relayout(), which uses the delegate without a null check. The closing relayout() gives the cards
// a size before the first real resize.
AssetGridView::AssetGridView(std::function<QString(const QJsonObject &)> money, QWidget *parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("assetGrid"));
    m_model = new AssetGridModel(this);
    m_delegate = new AssetCardDelegate(std::move(money), this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(4, 4, 4, 4);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    relayout();
}

void AssetGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    relayout();
}

// Derives the columns and card size from the available width and hands them to both the delegate
// and the grid. The delegate must be updated before the layout runs, since its size hint and
// compact flag shape the cards.
void AssetGridView::relayout()
{
    // The viewport's width excludes the 4-pixel margins set on each side in the constructor, so 8
    // is added to give the width with those margins included.
    const fa::GridGeometry g = fa::gridGeometry(viewport()->width() + 8);
    m_columns = g.columns;
    m_cardHeight = g.cardHeight;
    m_compact = g.compact;
    m_delegate->setCardSize(QSize(g.cardWidth, g.cardHeight), g.compact);
    // Each cell is the card plus its 4-pixel border on every side, matching sizeHint() and
    // cardRect(). A 170 by 210 card needs a 178 by 218 cell.
    setGridSize(QSize(g.cardWidth + 8, g.cardHeight + 8));
    doItemsLayout();
}

QRect AssetGridView::actionsRectOf(int row) const
{
    const QRect cell = visualRect(m_model->index(row));
    return AssetCardDelegate::actionsRect(AssetCardDelegate::cardRect(cell));
}

QString AssetGridView::toolTipAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return {};
    const QRect card = AssetCardDelegate::cardRect(visualRect(index));
    return AssetCardDelegate::actionsRect(card).contains(pos) ? QStringLiteral("Asset actions")
                                                              : QString();
}

// Tool tip requests are answered here because the button is only painted and has no widget of its
// own. Returning true in both cases keeps the base class from handling the request; other events
// go through to it. An empty tip hides one left over from an earlier position.
bool AssetGridView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

// A left release on a card emits exactly one signal: actionsRequested over the button,
// detailsRequested elsewhere on the card. Other buttons, empty space and the 4-pixel border around
// a card go to the base class. Handled releases skip it, so QListView's own clicked signal does
// not fire for them.
void AssetGridView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        const QRect cell = visualRect(index);
        const QRect card = AssetCardDelegate::cardRect(cell);
        if (card.contains(event->pos())) {
            // The row is copied before the signal is sent, so a handler that replaces the model's
            // rows does not pull the object out from under later handlers.
            const QJsonObject row = m_model->rows().value(index.row());
            if (AssetCardDelegate::actionsRect(card).contains(event->pos()))
                Q_EMIT actionsRequested(row);
            else
                Q_EMIT detailsRequested(row);
            event->accept();
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

// The first text is what the user sees and the second is the value passed to the filter callback.
// Keep "All statuses" first, because setFilters() falls back to index 0 for a value it cannot
// find.
QList<QPair<QString, QString>> AssetRegisterView::statusEntries()
{
    return {{QStringLiteral("All statuses"), QString()},
            {QStringLiteral("Pending"), QStringLiteral("PENDING")},
            {QStringLiteral("Active"), QStringLiteral("ACTIVE")},
            {QStringLiteral("Fully depreciated"), QStringLiteral("FULLY_DEPRECIATED")},
            {QStringLiteral("Disposed"), QStringLiteral("DISPOSED")},
            {QStringLiteral("Written off"), QStringLiteral("WRITTEN_OFF")}};
}

// Builds the filter bar above a panel that holds the grid and, when needed, the empty state. The
// grid receives its own copy of the money formatter, whereas the other callbacks are read from
// m_actions at the moment they are needed.
AssetRegisterView::AssetRegisterView(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("assetRegisterView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_filterBar = new QWidget(this);
    auto *bar = new QBoxLayout(QBoxLayout::LeftToRight, m_filterBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    TilloraTextField::Options searchOptions;
    searchOptions.label = QStringLiteral("Search assets");
    searchOptions.prefixIcon = ui::glyph(QStringLiteral("search"), ui::muted, 18);
    m_search = new TilloraTextField(searchOptions, m_filterBar);
    m_search->setObjectName(QStringLiteral("assetSearchField"));
    connect(m_search, &TilloraTextField::submitted, this, [this](const QString &text) {
        if (m_actions.search) m_actions.search(text);
    });
    bar->addWidget(m_search, 1);
    auto *statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(4);
    statusColumn->addWidget(ui::label(QStringLiteral("Status"), 12, 500, ui::muted));
    m_status = new QComboBox(m_filterBar);
    m_status->setObjectName(QStringLiteral("assetStatusFilter"));
    for (const auto &[text, value] : statusEntries())
        m_status->addItem(text, value);
    styleTilloraInput(m_status);
    m_status->setMinimumHeight(40);
    // QComboBox emits activated only for a choice made by the user. The setCurrentIndex() call in
    // setFilters() therefore does not come back here and start another reload.
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        if (m_actions.filter) m_actions.filter(m_status->itemData(index).toString());
    });
    statusColumn->addWidget(m_status);
    // The label and combo box are wrapped in one widget so that resizeEvent() can fix or release
    // their width as a unit. It finds the wrapper by this object name, so a rename must be made in
    // both places.
    auto *statusHolder = new QWidget(m_filterBar);
    statusHolder->setLayout(statusColumn);
    statusHolder->setObjectName(QStringLiteral("assetStatusHolder"));
    bar->addWidget(statusHolder);
    column->addWidget(m_filterBar);

    m_panelBody = new QWidget;
    auto *bodyColumn = new QVBoxLayout(m_panelBody);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_grid = new AssetGridView(m_actions.money, m_panelBody);
    connect(m_grid, &AssetGridView::detailsRequested, this, [this](const QJsonObject &row) {
        if (m_actions.details) m_actions.details(row);
    });
    connect(m_grid, &AssetGridView::actionsRequested, this, [this](const QJsonObject &row) {
        if (m_actions.actions) m_actions.actions(row);
    });
    bodyColumn->addWidget(m_grid, 1);
    column->addWidget(ui::panel(QStringLiteral("Asset Register"), m_panelBody, true), 1);
    // Must come last, as it uses the grid, its model and the panel body's layout.
    refreshEmpty();
}

// From 560 pixels upward the search field and status filter sit side by side, with the filter
// fixed at 210. At 559 they are stacked and the filter may take the full width.
void AssetRegisterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    auto *bar = static_cast<QBoxLayout *>(m_filterBar->layout());
    const bool wide = width() >= 560;
    bar->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    QWidget *holder = m_filterBar->findChild<QWidget *>(QStringLiteral("assetStatusHolder"));
    if (holder) {
        if (wide)
            holder->setFixedWidth(210);
        else {
            // setFixedWidth() sets both the minimum and the maximum, so both have to be reset;
            // otherwise the stacked filter would stay 210 pixels wide.
            holder->setMinimumWidth(0);
            holder->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
}

// The row count decides whether the grid or the empty state is shown, so the check follows the
// model update.
void AssetRegisterView::setRows(const QList<QJsonObject> &rows)
{
    m_grid->gridModel()->setRows(rows);
    refreshEmpty();
}

// Shows the page's current filters without reporting them back as a user's choice. Text that
// already matches is left alone, and an unknown status selects the first entry.
void AssetRegisterView::setFilters(const QString &search, const QString &status)
{
    if (m_search->text() != search) m_search->setText(search);
    const int index = m_status->findData(status);
    m_status->setCurrentIndex(index < 0 ? 0 : index);
}

// The empty state receives its button text and callback when it is built, so a change of right
// means throwing it away and building another. An empty function gives an empty state without the
// button text.
void AssetRegisterView::setCanRegister(std::function<void()> registerAsset)
{
    m_actions.registerAsset = std::move(registerAsset);
    if (m_empty) {
        // Deletion waits for the event loop, since this call may have started from the empty
        // state's own button. Hiding it keeps the old widget out of sight until then, and clearing
        // the pointer lets refreshEmpty() build the new one.
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    refreshEmpty();
}

// Shows either the grid or the empty state, never both. The empty state is built the first time
// there are no rows and is then kept and toggled, so a filled register that never becomes empty
// does not create one.
void AssetRegisterView::refreshEmpty()
{
    const bool empty = m_grid->gridModel()->rowCount() == 0;
    if (empty && !m_empty) {
        m_empty =
            ui::emptyState(QStringLiteral("No assets match the selected filters."),
                           m_actions.registerAsset ? QStringLiteral("Register Asset") : QString(),
                           m_actions.registerAsset);
        m_panelBody->layout()->addWidget(m_empty);
    }
    if (m_empty) m_empty->setVisible(empty);
    m_grid->setVisible(!empty);
}

// ---- The page's two sections ------------------------------------------------------------------

QWidget *FixedAssetsPage::assetsView()
{
    QPointer<FixedAssetsPage> self(this);
    if (!m_register) {
        AssetRegisterView::Actions actions;
        actions.money = [self](const QJsonObject &row) {
            if (!self) return QString();
            // A missing or null acquisition cost falls back to the carrying amount. A cost of 0 is
            // a real value and is formatted as it is.
            QJsonValue amount = row.value(QStringLiteral("acquisition_cost"));
            if (amount.isUndefined() || amount.isNull())
                amount = row.value(QStringLiteral("carrying_amount"));
            return self->money(amount);
        };
        // Search and filter callbacks store the new value on the page before reloading. The stored
        // value is also what setFilters() puts back into the controls on the next call.
        actions.search = [self](const QString &text) {
            if (!self) return;
            self->m_search = text;
            self->reloadAssets();
        };
        actions.filter = [self](const QString &status) {
            if (!self) return;
            self->m_statusFilter = status;
            self->reloadAssets();
        };
        actions.details = [self](const QJsonObject &row) {
            if (self) self->openAssetDetails(row);
        };
        actions.actions = [self](const QJsonObject &row) {
            if (self) self->openAssetActions(row);
        };
        m_register = new AssetRegisterView(std::move(actions));
    }
    // Without the manage right an empty function is passed, which removes any register action left
    // from an earlier call.
    m_register->setCanRegister(m_access.canManage() ? std::function<void()>([self] {
        if (self) self->openAssetForm();
    })
                                                    : std::function<void()>());
    m_register->setFilters(m_search, m_statusFilter);
    m_register->setRows(m_assets);
    return m_register;
}

namespace {

// The name goes to the button, not to the card. The description takes the spare height, which
// keeps the button at the bottom edge of the card.
QFrame *actionCard(const QString &name, const QString &title, const QString &description,
                   const QString &icon, const QString &buttonText, std::function<void()> action)
{
    auto *card = ui::box(QStringLiteral("faActionCard"), 8);
    card->setFixedWidth(310);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(ui::glyph(icon, ui::iconColor(), 30, card));
    column->addWidget(ui::label(title, 16, 700, {}, card));
    auto *text = ui::label(description, 14, 400, ui::muted, card);
    text->setWordWrap(true);
    column->addWidget(text, 1);
    auto *button = new TilloraButton(buttonText, std::move(action), TilloraButtonVariant::outline,
                                     QStringLiteral("arrow_forward"), card);
    button->setObjectName(name);
    column->addWidget(button);
    return card;
}

// One numbered step with a connecting line below its circle. The last step leaves the line out, so
// the chain ends there.
QWidget *workflowStep(const QString &number, const QString &title, const QString &description,
                      bool last)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    auto *circle = ui::label(number, 13, 700, Qt::white);
    circle->setFixedSize(30, 30);
    circle->setAlignment(Qt::AlignCenter);
    // The 15-pixel radius is half of the fixed 30-pixel size, which makes the label round. The
    // sheet comes from a function, so the primary colour is read each time that function runs.
    module_kit::themedSheet(circle, [] {
        return QStringLiteral("QLabel { color: white; background: %1; border-radius: 15px; }")
            .arg(ui::primary().name());
    });
    left->addWidget(circle, 0, Qt::AlignHCenter);
    if (!last) {
        QWidget *line = module_kit::verticalDivider(46, 2);
        left->addWidget(line, 0, Qt::AlignHCenter);
    }
    left->addStretch(1);
    h->addLayout(left);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::label(title, 14, 600));
    auto *desc = ui::label(description, 12, 400, ui::muted);
    desc->setWordWrap(true);
    texts->addWidget(desc);
    texts->addSpacing(12);
    texts->addStretch(1);
    h->addLayout(texts, 1);
    return row;
}

} // namespace

// Builds a new widget tree on each call, unlike assetsView(). The category notice, the button
// actions and the pending list reflect the page's state at that moment, so later changes need
// another call.
QWidget *FixedAssetsPage::registrationView()
{
    QPointer<FixedAssetsPage> self(this);
    const ui::ClearScroll area = ui::clearScroll(QStringLiteral("registrationView"));
    QScrollArea *scroll = area.scroll;
    QWidget *content = area.content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const bool manage = m_access.canManage();
    auto newAsset = [self] {
        if (self) self->openAssetForm();
    };
    auto newCategory = [self] {
        if (self) self->openCategoryForm();
    };
    // The notice appears only for users who can manage assets, since its one button opens the
    // category form.
    if (m_categories.isEmpty() && manage) {
        column->addWidget(ui::panel(
            QStringLiteral("Category Required"),
            ui::emptyState(QStringLiteral("Create at least one asset category before registering "
                                          "fixed assets."),
                           QStringLiteral("Create Category"), newCategory)));
    }
    auto *cards = new QWidget;
    auto *flow = new TilloraFlowLayout(cards, 12);
    flow->setContentsMargins(12, 12, 12, 12);
    // The three cards are shown to everyone. Without the manage right their buttons are given an
    // empty action.
    flow->addWidget(actionCard(
        QStringLiteral("manualRegistrationButton"), QStringLiteral("Manual Registration"),
        QStringLiteral("Use this for opening balances, owner-contributed assets or assets acquired "
                       "outside Purchases."),
        QStringLiteral("edit_note"), QStringLiteral("Open Registration Form"),
        manage ? std::function<void()>(newAsset) : std::function<void()>()));
    flow->addWidget(actionCard(
        QStringLiteral("purchaseInvoiceButton"), QStringLiteral("Purchase Invoice"),
        QStringLiteral("Use Add Asset inside a purchase invoice. Approval creates one asset record "
                       "per quantity."),
        QStringLiteral("receipt_long"), QStringLiteral("Create Purchase Invoice"),
        manage ? std::function<void()>([self] {
            if (self) self->openPurchaseAsset();
        })
               : std::function<void()>()));
    flow->addWidget(actionCard(
        QStringLiteral("registrationCategoryButton"), QStringLiteral("Asset Categories"),
        QStringLiteral("Configure useful life, capitalization threshold and accounting accounts "
                       "first."),
        QStringLiteral("category"), QStringLiteral("Create Category"),
        manage ? std::function<void()>(newCategory) : std::function<void()>()));
    column->addWidget(ui::panel(QStringLiteral("Choose How the Asset Is Acquired"), cards));

    auto *steps = new QWidget;
    auto *stepColumn = new QVBoxLayout(steps);
    stepColumn->setContentsMargins(12, 12, 12, 0);
    stepColumn->setSpacing(0);
    stepColumn->addWidget(workflowStep(
        QStringLiteral("1"), QStringLiteral("Select a category"),
        QStringLiteral("The category provides useful life, depreciation method and ledger account "
                       "defaults."),
        false));
    stepColumn->addWidget(workflowStep(
        QStringLiteral("2"), QStringLiteral("Record acquisition details"),
        QStringLiteral("Enter cost, branch, location, custodian and the available-for-use date."),
        false));
    stepColumn->addWidget(workflowStep(
        QStringLiteral("3"), QStringLiteral("Asset and journal are created"),
        QStringLiteral("The system assigns an asset number and posts the balanced acquisition "
                       "journal."),
        false));
    stepColumn->addWidget(workflowStep(
        QStringLiteral("4"), QStringLiteral("Activate and manage the lifecycle"),
        QStringLiteral("Run depreciation, transfer custody, count, maintain, dispose or write off "
                       "the asset."),
        true));
    column->addWidget(ui::panel(QStringLiteral("How Registration Works"), steps));

    // Filters the same rows that assetsView() gives the register. The comparison is exact and
    // case-sensitive, using the value listed in statusEntries().
    QList<QJsonObject> pending;
    for (const QJsonObject &row : m_assets)
        if (lenient::toString(row.value(QStringLiteral("status"))) == QStringLiteral("PENDING"))
            pending.push_back(row);
    ui::SimpleListSpec spec;
    spec.objectName = QStringLiteral("pendingList");
    spec.rows = pending;
    spec.emptyText = QStringLiteral("There are no assets waiting for activation.");
    spec.title = [](const QJsonObject &row) {
        return lenient::toString(row.value(QStringLiteral("asset_number"))) +
               QStringLiteral(" • ") + lenient::toString(row.value(QStringLiteral("name")));
    };
    // A missing or null date is shown as a dash, for example "Vehicles • Available -".
    spec.subtitle = [](const QJsonObject &row) {
        QString when = lenient::toString(row.value(QStringLiteral("available_for_use_date")));
        if (row.value(QStringLiteral("available_for_use_date")).isUndefined() ||
            row.value(QStringLiteral("available_for_use_date")).isNull())
            when = QStringLiteral("-");
        return lenient::toString(row.value(QStringLiteral("category_name"))) +
               QStringLiteral(" • Available ") + when;
    };
    // Uses the acquisition cost alone, without the fallback to the carrying amount that the
    // register cards have.
    spec.trailing = [self](const QJsonObject &row) {
        return self ? self->money(row.value(QStringLiteral("acquisition_cost"))) : QString();
    };
    spec.onTap = [self](const QJsonObject &row) {
        if (self) self->openAssetDetails(row);
    };
    column->addWidget(ui::panel(QStringLiteral("Pending Activation"), ui::simpleList(spec)));
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

} // namespace mirvanto
