/*
 * Shows one business's services as a searchable table, with prices in a chosen viewing currency,
 * an image preview on hover, and dialogs to add, edit or delete. initialize() loads the currency
 * settings first and the rows second; later searches, refreshes and finished edits go through
 * tryLoad(). The model gets its price text from priceText(), which reads the view currency, the
 * symbols and m_fxCache, so code that changes these has to follow with refreshPrices() or
 * setRows(). The asynchronous methods are coroutines that check a QPointer to the widget before
 * touching members again, because the widget may be destroyed while they wait.
 */
#include "features/admin/services/services_tab_services.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/currency/tillora_fx_rates.h"
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/image_cache.h"
#include "core/theme/operations_theme_colors.h"
#include "core/user/tillora_user_settings_state.h"
#include "features/admin/services/api/service_items_api.h"
#include "features/admin/services/create_service_dialog.h"
#include "features/admin/services/models/service_items_model.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_ui.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_toasts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QUrlQuery>

namespace mirvanto {

namespace {

constexpr int kAvatar = 28;
// previewPosition() uses 232, which is this size plus a gap of 12, and updatePreview() scales
// images to 204, which is this size less 8 of padding on both sides. Change the three together.
constexpr int kPreview = 220;

// Shared by the painter and by the hover test in updatePreview(), so the sensitive area is exactly
// the drawn avatar. In a 42 px row starting at y = 0 the centre is 20, so the top is 20 - 14 + 1 =
// 7, which leaves 7 px above and below the avatar.
QRect avatarRect(const QRect &cell)
{
    return QRect(cell.left() + 8, cell.center().y() - kAvatar / 2 + 1, kAvatar, kAvatar);
}

// Cells with the module's borders; the SERVICE cell draws the avatar before the name.
class ServiceCellDelegate : public QStyledItemDelegate
{
public:
    explicit ServiceCellDelegate(QTableView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {}

    // Paints the whole cell itself and does not call the base class, so the style's own hover and
    // selection looks do not appear. Only the bottom and right edges are drawn; neighbouring cells
    // supply the other two.
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        p->save();
        p->fillRect(option.rect, OperationsThemeColors::operationsSurface());
        p->setPen(OperationsThemeColors::operationsBorder());
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->drawLine(option.rect.topRight(), option.rect.bottomRight());
        QRect text = option.rect.adjusted(8, 0, -8, 0);
        if (index.column() == ServiceItemsModel::ServiceColumn) {
            paintAvatar(p, avatarRect(option.rect), index);
            // The text already starts 8 px in, level with the avatar, so adding 28 + 7 leaves a
            // gap of 7 px after it.
            text.setLeft(text.left() + kAvatar + 7);
        }
        // Font and pen are set after the avatar, because paintAvatar() leaves its own font and
        // colour on the painter when it draws initials.
        p->setFont(index.data(Qt::FontRole).value<QFont>());
        p->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        const QString value = index.data().toString();
        const int align = index.data(Qt::TextAlignmentRole).toInt();
        p->drawText(text, align,
                    QFontMetrics(p->font()).elidedText(value, Qt::ElideRight, text.width()));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Matches the row height of 42 given to listTable() in the constructor.
        s.setHeight(42);
        return s;
    }

private:
    // Draws the cached image if there is one, and otherwise the initials. Painting never waits for
    // the network: a missing image is requested here, and the repaint after its arrival finds it
    // in the cache.
    void paintAvatar(QPainter *p, const QRect &box, const QModelIndex &index) const
    {
        p->setRenderHint(QPainter::Antialiasing);
        const QString initials = index.data(ServiceItemsModel::InitialsRole).toString();
        const QString url = index.data(ServiceItemsModel::ImageUrlRole).toString();
        const qreal dpr = m_view->devicePixelRatioF();
        // Decoded in device pixels so that the avatar stays sharp on dense screens: a ratio of 1.5
        // gives 42 x 42. The lookup and the fetch must use the same size.
        const QSize decode(int(kAvatar * dpr), int(kAvatar * dpr));
        QImage image;
        if (!url.isEmpty()) {
            image = ImageCache::instance().cached(QUrl(url), decode);
            // A URL is requested at most once by this delegate. Without the set, an image that
            // fails to load would cause a fetch, a repaint and another fetch without end; as it
            // is, the row keeps its initials.
            if (image.isNull() && !m_requested.contains(url)) {
                m_requested.insert(url);
                QPointer<QTableView> view(m_view);
                ImageCache::instance().fetch(QUrl(url), decode, m_view, [view](const QImage &) {
                    if (view) view->viewport()->update();
                });
            }
        }
        if (!image.isNull()) {
            QPainterPath frame;
            frame.addRoundedRect(QRectF(box), 7, 7);
            p->fillPath(frame, OperationsThemeColors::operationsSurface());
            p->setPen(OperationsThemeColors::operationsBorder());
            p->drawPath(frame);
            const QRectF inner = QRectF(box).adjusted(2, 2, -2, -2);
            QPainterPath clip;
            clip.addRoundedRect(inner, 5, 5);
            p->save();
            p->setClipPath(clip);
            // The whole image is fitted inside the frame, not cropped. The inner box is 24 x 24,
            // so a 200 x 100 image becomes 24 x 12 and is centred vertically.
            const QSizeF fitted = QSizeF(image.size()).scaled(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center().x() - fitted.width() / 2,
                                inner.center().y() - fitted.height() / 2, fitted.width(),
                                fitted.height());
            p->drawImage(target, image);
            p->restore();
            return;
        }
        const QColor color = ServiceItemsApi::avatarColor(initials);
        p->setPen(Qt::NoPen);
        p->setBrush(services_ui::withAlpha(color, 0.12));
        p->drawRoundedRect(QRectF(box), 7, 7);
        QFont f = p->font();
        f.setPixelSize(11);
        f.setWeight(QFont::Bold);
        p->setFont(f);
        p->setPen(color);
        p->drawText(box, Qt::AlignCenter, initials);
    }

    QTableView *m_view;
    // Mutable because painting is const but has to remember which URLs were already requested.
    mutable QSet<QString> m_requested;
};

// Tries the business's own settings and falls back to the products configuration if that request
// ends in an HttpFailure. Other exceptions, and a failure of the fallback itself, reach the
// caller.
QCoro::Task<TilloraBusinessCurrencySettings> businessSettingsFor(qint64 business)
{
    std::optional<HttpResponse> reply;
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("business"), QString::number(business));
        reply = co_await ApiClient::client().get(QStringLiteral("business-settings/me/"), query);
    } catch (const HttpFailure &) {
    }
    // The second request stands outside the handler because C++ does not allow co_await inside a
    // catch block; the empty optional carries the failure here.
    if (!reply)
        reply = co_await ApiClient::client().get(QStringLiteral("products/products/config/"));
    const QJsonValue body = reply->json();
    // A reply that is not a JSON object is treated as an empty one, so fromMap() is handed an
    // object in either case.
    co_return TilloraBusinessCurrencySettings::fromMap(body.isObject() ? body.toObject()
                                                                       : QJsonObject());
}

QJsonObject businessFlags(const TilloraBusinessCurrencySettings &settings)
{
    return QJsonObject{
        {QStringLiteral("services_enabled"), settings.servicesEnabled},
        {QStringLiteral("auto_currency_exchange_enabled"), settings.autoCurrencyExchangeEnabled},
    };
}

// Keeps the order of first appearance and drops empty and repeated codes. Callers rely on that
// order to keep the main currency at the front.
QStringList normalizeCurrencyCodes(const QStringList &codes)
{
    QStringList out;
    for (const QString &c : codes) {
        const QString code = ServiceItemsApi::normalizeCurrency(c);
        if (!code.isEmpty() && !out.contains(code)) out.push_back(code);
    }
    return out;
}

QString groupedFixed(Decimal value, int decimals)
{
    return ServicesCurrencyData::groupedFixed(value, decimals);
}

} // namespace

// The key has a direction: a rate stored under USD:EUR is not found when EUR:USD is asked for.
// Both codes are normalized so that writers and readers of m_fxCache build the same key.
QString ServicesTabServices::fxKey(const QString &base, const QString &quote)
{
    return ServiceItemsApi::normalizeCurrency(base) + QLatin1Char(':') +
           ServiceItemsApi::normalizeCurrency(quote);
}

// Each axis is placed on its own: 12 px past the pointer, or on its other side if the card would
// not fit. With an extent of 800, a pointer at 100 gives 112, while one at 600 gives 368 because
// 600 + 232 exceeds 800; that card ends at 588, again 12 px from the pointer.
QPoint ServicesTabServices::previewPosition(QPoint pointer, QSize screen)
{
    const auto place = [](int at, int extent) {
        int v = at + 232 > extent ? at - 232 : at + 12;
        const int high = extent - kPreview;
        // This test has to come before std::clamp, whose behaviour is undefined when the upper
        // bound is below the lower one. That happens for extents under 228.
        if (high < 8) return 8; // a screen smaller than the card: keep its top-left corner
        return std::clamp(v, 8, high);
    };
    return QPoint(place(pointer.x(), screen.width()), place(pointer.y(), screen.height()));
}

// The initializers build on one another: the business base gives the price currency, which gives
// the view currency and the enabled codes. Members are initialized in the order the class declares
// them, so that order must be kept in the header.
ServicesTabServices::ServicesTabServices(std::optional<qint64> businessId, ServicesAccess access,
                                         QWidget *parent)
    : QWidget(parent)
    , m_businessId(businessId)
    , m_access(std::move(access))
    , m_businessBase(ServicesCurrencyData::knownBaseCurrency())
    , m_priceCurrency(m_businessBase)
    , m_viewCurrency(m_priceCurrency)
    , m_enabledCodes(normalizeCurrencyCodes({m_priceCurrency}))
    , m_options(TilloraCurrencies::builtIn())
{
    setObjectName(QStringLiteral("servicesTabServices"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a business only the notice is built, nothing is connected and nothing is loaded. The
    // checks at the top of showState(), layoutForWidth() and eventFilter() cover this state, since
    // Qt still delivers resize and other events.
    if (!m_businessId) {
        column->addWidget(services_ui::businessMissing(this));
        return;
    }

    m_headerBar = new QWidget(this);
    m_headerBar->setObjectName(QStringLiteral("servicesHeaderBar"));
    auto *bar = new QBoxLayout(QBoxLayout::LeftToRight, m_headerBar);
    bar->setContentsMargins(12, 12, 12, 8);
    bar->setSpacing(8);
    m_search = new QLineEdit(m_headerBar);
    m_search->setObjectName(QStringLiteral("servicesSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search services..."));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    // The kit's outlined field with a search glyph in front of the text.
    styleTilloraInput(m_search, 13);
    setTilloraInputLeadingIcon(m_search, QStringLiteral("search"));
    // Searching starts on Enter, not on each keystroke. The returned task is dropped, which is
    // fine because a QCoro task starts at once and runs on without its handle.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { tryLoad(); });
    bar->addWidget(m_search, 1);
    // Refresh and "New Service": after the field, or under it at the right when narrow.
    auto *actions = new QWidget(m_headerBar);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { tryLoad(); }, actions);
    refresh->setObjectName(QStringLiteral("servicesRefresh"));
    actionRow->addWidget(refresh, 0, Qt::AlignVCenter);
    if (m_access.canManageCatalog()) {
        m_newButton = new TilloraButton(
            QStringLiteral("New Service"), [this] { openCreate(); }, TilloraButtonVariant::primary,
            QStringLiteral("add"), actions);
        m_newButton->setObjectName(QStringLiteral("servicesNewService"));
        actionRow->addWidget(m_newButton);
    }
    bar->addWidget(actions, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_headerBar);
    column->addWidget(module_kit::divider(this));

    m_pages = services_ui::listPages(this, QStringLiteral("Could not load services"),
                                     QStringLiteral("servicesLoadFailure"), [this] { tryLoad(); });
    m_message = services_ui::label(QString(), 13, 400, {}, m_pages.stack);
    m_message->setObjectName(QStringLiteral("servicesMessage"));
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(16, 16, 16, 16);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pages.empty = m_message;
    m_pages.stack->addWidget(m_message);

    m_model = new ServiceItemsModel(this);
    // The model holds no currency logic of its own; it asks back through this callback, so new
    // rates or symbols need no new rows.
    m_model->setPriceText([this](const QJsonObject &item) { return priceText(item); });
    m_table = services_ui::listTable(m_pages.stack, QStringLiteral("servicesTable"), m_model, 42);
    m_table->setItemDelegate(new ServiceCellDelegate(m_table));
    // Without tracking, move events would arrive only while a button is pressed, and the hover
    // preview would not follow the pointer.
    m_table->setMouseTracking(true);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    services_ui::TableLook look;
    look.margin = QStringLiteral("8px 8px 80px 8px");
    services_ui::styleTable(m_table, look);
    QHeaderView *head = m_table->horizontalHeader();
    head->setSectionsClickable(false);
    head->setHighlightSections(false);
    // Mouse events of a table go to its viewport, so the filter sits there and not on the table.
    m_table->viewport()->installEventFilter(this);
    TilloraPullRefresh::install(
        m_table, [this] { tryLoad(); }, [this] { return m_loading; });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!m_access.canManageCatalog() || !index.isValid()) return;
        openEdit(m_model->rows().at(index.row()));
    });
    connect(m_table, &QTableView::customContextMenuRequested, this, [this](const QPoint &pos) {
        showRowMenu(m_table->indexAt(pos), m_table->viewport()->mapToGlobal(pos));
    });
    m_pages.rows = m_table;
    m_pages.stack->addWidget(m_table);
    column->addWidget(m_pages.stack, 1);
    // Must come after the pages, the message and the model exist, because showState() uses all of
    // them.
    showState();

    connect(&TilloraCurrencyState::changes(), &ChangeCounter::changed, this,
            [this] { onGlobalCurrencyChanged(); });
    connect(&TilloraUserSettingsState::changes(), &ChangeCounter::changed, this,
            [this] { loadCurrencySettings(); });
    QPointer self(this);
    // Loading begins on the next turn of the event loop, once the constructor has finished and the
    // caller has had the chance to place the widget.
    QTimer::singleShot(0, this, [self] {
        if (self) self->initialize();
    });
}

ServicesTabServices::~ServicesTabServices()
{
    // The preview is a child of the window, not of this widget, so Qt would not delete it together
    // with this one. If the window went first, the guarded pointer is already null and the delete
    // does nothing.
    delete m_preview.data();
}

void ServicesTabServices::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Another page took its place: no card of this one stays over the window.
    hidePreview();
}

// Brings the visible page in line with m_loading, m_error and the row count. Call it after
// changing any of them; it does not watch them itself.
void ServicesTabServices::showState()
{
    if (!m_pages.stack) return;
    m_message->setText(QStringLiteral("No services found. Add a new service to get started."));
    // In the theme's text colour of the moment.
    module_kit::dressLabel(m_message, 13, 400);
    // A failed load is a failure with Retry, never "No services found".
    services_ui::showListPage(m_pages, m_loading, m_error, m_model->rowCount() == 0);
    layoutForWidth();
}

// Runs on each resize and after each change of page. A narrow widget stacks the header and hides
// the code, category and status columns, leaving number, service and price.
void ServicesTabServices::layoutForWidth()
{
    if (!m_headerBar) return;
    // The cast holds because the constructor gives the header bar a plain QBoxLayout; another kind
    // of layout there would break it.
    auto *bar = static_cast<QBoxLayout *>(m_headerBar->layout());
    bar->setDirection(width() >= kHeaderRowBreakpoint ? QBoxLayout::LeftToRight
                                                      : QBoxLayout::TopToBottom);
    if (!m_table) return;
    const bool wide = width() >= kTableBreakpoint;
    for (int c : {ServiceItemsModel::CodeColumn, ServiceItemsModel::CategoryColumn,
                  ServiceItemsModel::StatusColumn})
        m_table->setColumnHidden(c, !wide);
    // The list names just the columns left visible, so a column added to the model needs an entry
    // here and, if it is to vanish when narrow, one in the loop above.
    const QList<std::pair<int, double>> flex =
        wide ? QList<std::pair<int, double>>{{ServiceItemsModel::NoColumn, 0.45},
                                             {ServiceItemsModel::ServiceColumn, 2.8},
                                             {ServiceItemsModel::CodeColumn, 1.1},
                                             {ServiceItemsModel::CategoryColumn, 1.35},
                                             {ServiceItemsModel::PriceColumn, 1.25},
                                             {ServiceItemsModel::StatusColumn, 0.9}}
             : QList<std::pair<int, double>>{{ServiceItemsModel::NoColumn, 0.7},
                                             {ServiceItemsModel::ServiceColumn, 2.7},
                                             {ServiceItemsModel::PriceColumn, 1.5}};
    services_ui::spreadColumns(m_table, flex, 200);
}

void ServicesTabServices::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutForWidth();
}

void ServicesTabServices::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        tryLoad();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ServicesTabServices::eventFilter(QObject *watched, QEvent *event)
{
    if (m_table && watched == m_table->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            updatePreview(e->position().toPoint(), e->globalPosition().toPoint());
        } else if (event->type() == QEvent::Leave) {
            hidePreview();
        }
    }
    // Events are only observed, never consumed, so clicks, scrolling and the table's own hover
    // handling go on as usual.
    return QWidget::eventFilter(watched, event);
}

// Called for each mouse move over the table. Anywhere but on the avatar of a service that has an
// image, the URL stays empty and the card is hidden.
void ServicesTabServices::updatePreview(const QPoint &viewportPos, const QPoint &globalPos)
{
    const QModelIndex index = m_table->indexAt(viewportPos);
    QString url;
    if (index.isValid() && index.column() == ServiceItemsModel::ServiceColumn &&
        avatarRect(m_table->visualRect(index)).contains(viewportPos))
        url = index.data(ServiceItemsModel::ImageUrlRole).toString();
    if (url.trimmed().isEmpty()) {
        hidePreview();
        return;
    }
    QWidget *host = window();
    if (!m_preview) {
        m_preview = new QLabel(host);
        m_preview->setObjectName(QStringLiteral("servicesImagePreview"));
        // The card must not take the mouse: if it did, sliding under the pointer would send the
        // table a leave event, which hides the card again.
        m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_preview->setFixedSize(kPreview, kPreview);
        m_preview->setAlignment(Qt::AlignCenter);
        module_kit::themedSheet(m_preview, [] {
            return QStringLiteral("QLabel { background: %1; border: 1px solid %2; "
                                  "border-radius: 8px; padding: 8px; }")
                .arg(module_kit::surface().name(), module_kit::border().name(QColor::HexArgb));
        });
        auto *shadow = new QGraphicsDropShadowEffect(m_preview);
        shadow->setColor(QColor(0, 0, 0, 41));
        shadow->setOffset(0, 10);
        shadow->setBlurRadius(18);
        m_preview->setGraphicsEffect(shadow);
    }
    // Moving within one avatar only shifts the card; the image is requested again only when the
    // URL differs from the last one shown.
    if (url != m_previewUrl) {
        m_previewUrl = url;
        m_preview->setText(QStringLiteral("…"));
        QPointer<QLabel> preview(m_preview);
        ImageCache::instance().fetch(
            QUrl(url), QSize(204, 204), m_preview, [preview](const QImage &image) {
                // The image may arrive after the card was deleted with the page or the window, so
                // the callback holds a guarded pointer and not this.
                if (!preview) return;
                if (image.isNull()) {
                    preview->setPixmap(
                        TilloraIcons::pixmap(QStringLiteral("broken_image"),
                                             OperationsThemeColors::operationsMuted(), 40));
                    return;
                }
                // Scaled to fit, its corners rounded.
                const QImage fitted =
                    image.scaled(204, 204, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                QPixmap rounded(fitted.size());
                rounded.fill(Qt::transparent);
                QPainter p(&rounded);
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath clip;
                clip.addRoundedRect(QRectF(rounded.rect()), 6, 6);
                p.setClipPath(clip);
                p.drawImage(0, 0, fitted);
                p.end();
                preview->setPixmap(rounded);
            });
    }
    // The card is a child of the window, so its position is worked out in window coordinates and
    // its limits are the window's size.
    const QPoint local = host->mapFromGlobal(globalPos);
    m_preview->move(previewPosition(local, host->size()));
    m_preview->show();
    m_preview->raise();
}

// Forgetting the URL makes the next hover count as new, so the image is requested again even for
// the same avatar.
void ServicesTabServices::hidePreview()
{
    if (m_preview) m_preview->hide();
    m_previewUrl.clear();
}

void ServicesTabServices::showRowMenu(const QModelIndex &index, const QPoint &globalPos)
{
    if (!index.isValid() || !m_access.canManageCatalog()) return;
    // The row's data is copied into the menu actions, so a reload while the menu is open cannot
    // make them act on a different row.
    const QJsonObject item = m_model->rows().at(index.row());
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("servicesRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Edit"), this, [this, item] { openEdit(item); });
    menu->addAction(QStringLiteral("Delete"), this, [this, item] { deleteService(item); });
    menu->popup(globalPos);
}

// The loaded currency list has precedence; the built-in table answers for codes it lacks.
int ServicesTabServices::currencyDecimals(const QString &code) const
{
    for (const TilloraCurrencyOption &option : m_options)
        if (option.code == code) return option.decimalPlaces;
    return TilloraCurrencies::decimalPlacesFor(code);
}

// Looks in three places in turn: the symbols map, then the base symbol if the code is the price
// currency, then the built-in default. Blank entries count as missing.
QString ServicesTabServices::currencySymbol(const QString &code) const
{
    const QString c = ServiceItemsApi::normalizeCurrency(code);
    const QString own = m_symbols.value(c).trimmed();
    if (!own.isEmpty()) return own;
    if (c == ServiceItemsApi::normalizeCurrency(m_priceCurrency) &&
        !m_baseSymbol.trimmed().isEmpty())
        return m_baseSymbol.trimmed();
    return TilloraCurrencies::defaultSymbolFor(c);
}

// Converts only if a positive rate from the item's currency to the view currency is cached. An
// item of 10 EUR viewed in USD at 1.1 shows 11.00 with the dollar symbol; without the rate it
// shows 10.00 with the euro symbol, so amount and symbol always belong together.
QString ServicesTabServices::priceText(const QJsonObject &item) const
{
    Decimal amount = ServiceItemsApi::basePrice(item);
    QString currency = ServiceItemsApi::priceCurrencyOf(item, m_businessBase);
    const QString view = ServiceItemsApi::normalizeCurrency(m_viewCurrency);
    if (currency != view) {
        const Decimal rate = m_fxCache.value(fxKey(currency, view));
        if (rate.isValid() && rate.isPositive()) {
            amount = amount * rate;
            currency = view;
        }
    }
    // Currencies without decimal places show whole numbers; all others show two places.
    const int decimals = currencyDecimals(currency) == 0 ? 0 : 2;
    const QString symbol = currencySymbol(currency);
    return (symbol.isEmpty() ? currency : symbol) + QLatin1Char(' ') +
           groupedFixed(amount, decimals);
}

QCoro::Task<> ServicesTabServices::initialize()
{
    QPointer self(this);
    // Each call takes a new number, so an older call that is still waiting stops before it loads
    // the rows.
    const int generation = ++m_initGeneration;
    co_await TilloraCurrencyState::restore();
    co_await TilloraUserSettingsState::restore();
    if (!self) co_return;
    const auto selected = TilloraCurrencyState::selectedCode();
    if (TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay && selected &&
        !selected->trimmed().isEmpty())
        m_viewCurrency = selected->trimmed().toUpper();
    QCoro::Task<> settings = loadCurrencySettings();
    co_await std::move(settings);
    if (!self || generation != m_initGeneration) co_return;
    QCoro::Task<> rows = tryLoad();
    co_await std::move(rows);
}

// Runs at start and again whenever the user settings change. It fetches everything first and then
// updates the members in one stretch without waiting, so prices are not drawn from a mix of old
// and new settings.
QCoro::Task<> ServicesTabServices::loadCurrencySettings()
{
    if (!m_businessId) co_return;
    QPointer self(this);
    const qint64 business = *m_businessId;
    co_await TilloraCurrencyState::restore();
    co_await TilloraUserSettingsState::restore();
    QList<TilloraCurrencyOption> options;
    try {
        options = co_await TilloraCurrencies::fetch();
    } catch (...) {
    }
    if (options.isEmpty()) options = TilloraCurrencies::builtIn();
    if (!self) co_return;
    // Records the failure so that the fallback can run after the handler, since it awaits a rate
    // and co_await is not allowed in a catch block.
    bool failed = false;
    try {
        const TilloraBusinessCurrencySettings settings = co_await businessSettingsFor(business);
        TilloraUserSettingsSnapshot user;
        try {
            user = co_await TilloraUserSettingsState::load();
        } catch (...) {
            user = TilloraUserSettingsState::snapshot();
        }
        if (!self) co_return;
        const QString base = ServiceItemsApi::normalizeCurrency(settings.baseCurrency);
        // The base goes first, so it is in the enabled list even if the server leaves it out.
        QStringList codes{base};
        codes += settings.enabledCurrencies;
        const QStringList enabled = normalizeCurrencyCodes(codes);
        // Conversion needs the consent of both the business and the user; otherwise prices are
        // viewed in the base currency.
        const bool autoExchange =
            settings.autoCurrencyExchangeEnabled && user.autoExchangeMoneyDisplay;
        m_options = options;
        m_businessBase = base;
        m_priceCurrency = base;
        m_enabledCodes = enabled;
        m_viewCurrency = autoExchange ? TilloraCurrencyState::resolve(enabled, base) : base;
        m_symbols.clear();
        for (auto it = settings.currencySymbols.constBegin();
             it != settings.currencySymbols.constEnd(); ++it)
            m_symbols.insert(it.key(), it.value());
        m_baseSymbol = settings.baseCurrencySymbol;
        m_autoExchange = autoExchange;
        m_model->refreshPrices();
        TilloraBusinessSettingsState::apply(businessFlags(settings));
        if (autoExchange) {
            TilloraCurrencyState::ensureSelection(enabled, base);
            QCoro::Task<> rate = loadViewFxRate(m_viewCurrency);
            co_await std::move(rate);
        }
    } catch (...) {
        failed = true;
    }
    // With no usable settings the page goes on with the price currency it already has as the only
    // enabled one. Here the user's switch alone decides on conversion.
    if (!failed || !self) co_return;
    m_options = options;
    m_priceCurrency = ServiceItemsApi::normalizeCurrency(m_priceCurrency);
    m_enabledCodes = normalizeCurrencyCodes({m_priceCurrency});
    m_viewCurrency = TilloraCurrencyState::resolve(m_enabledCodes, m_priceCurrency);
    m_autoExchange = TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay;
    if (m_baseSymbol.trimmed().isEmpty())
        m_baseSymbol = TilloraCurrencies::defaultSymbolFor(m_priceCurrency);
    m_model->refreshPrices();
    if (m_autoExchange) {
        TilloraCurrencyState::ensureSelection(m_enabledCodes, m_priceCurrency);
        QCoro::Task<> rate = loadViewFxRate(m_viewCurrency);
        co_await std::move(rate);
    }
}

// Makes sure the rate from the price currency to the given one is cached. It returns early if both
// are the same or a positive rate is already there, as nothing here expires a cached rate.
QCoro::Task<> ServicesTabServices::loadViewFxRate(QString code)
{
    const QString base = ServiceItemsApi::normalizeCurrency(m_priceCurrency);
    const QString quote = ServiceItemsApi::normalizeCurrency(code);
    if (base == quote) co_return;
    // The key is fixed before the wait, so a change of price currency in the meantime cannot file
    // the rate under the wrong pair.
    const QString key = fxKey(base, quote);
    const Decimal cached = m_fxCache.value(key);
    if (cached.isValid() && cached.isPositive()) co_return;
    QPointer self(this);
    // Without a rate prices stay in their own currency; the next load asks again.
    QCoro::Task<std::optional<Decimal>> reading = TilloraFxRates::latestExactRate(base, quote);
    const std::optional<Decimal> rate = co_await std::move(reading);
    if (!self) co_return;
    if (rate) m_fxCache.insert(key, *rate);
    m_model->refreshPrices();
}

// Only the first row is read, and an empty list changes nothing. Codes are merged with those
// already known: price currency EUR, known USD and a row listing USD and GBP give EUR, USD, GBP.
void ServicesTabServices::applyCurrencyMetadataFromRows(const QList<QJsonObject> &rows)
{
    if (rows.isEmpty()) return;
    const QJsonObject &first = rows.first();
    m_priceCurrency = ServiceItemsApi::priceCurrencyOf(first, m_businessBase);
    QStringList codes{m_priceCurrency};
    codes += m_enabledCodes;
    codes += ServiceItemsApi::readStringList(first.value(QStringLiteral("enabled_currencies")));
    m_enabledCodes = normalizeCurrencyCodes(codes);
    // The user's view currency survives a reload as long as it is still among the enabled codes.
    if (!m_enabledCodes.contains(ServiceItemsApi::normalizeCurrency(m_viewCurrency)))
        m_viewCurrency = TilloraCurrencyState::resolve(m_enabledCodes, m_priceCurrency);
    const auto symbols =
        ServiceItemsApi::readStringMap(first.value(QStringLiteral("currency_symbols")));
    if (!symbols.isEmpty()) m_symbols = symbols;
    const QString baseSymbol =
        first.value(QStringLiteral("base_currency_symbol")).toString().trimmed();
    if (!baseSymbol.isEmpty()) m_baseSymbol = baseSymbol;
}

// Loads the rows for the current search text. Loads may overlap, for instance when Enter is
// pressed twice, so each takes a ticket and only the newest may change the page; an older one ends
// silently whether it succeeded or failed.
QCoro::Task<> ServicesTabServices::tryLoad()
{
    if (!m_businessId) co_return;
    QPointer self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.clear();
    // The rows under the pointer are about to change, so a card for the old row must not stay
    // open.
    hidePreview();
    showState();
    try {
        QCoro::Task<QList<QJsonObject>> listing =
            ServiceItemsApi::list(*m_businessId, m_search->text());
        QList<QJsonObject> rows = co_await std::move(listing);
        // The widget is tested first because m_loads is its member and must not be read once it is
        // gone. The same order is kept after each wait.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // Comes before setRows() so that the new rows are priced with the currency and symbols
        // they brought along.
        applyCurrencyMetadataFromRows(rows);
        m_model->setRows(std::move(rows));
        m_loading = false;
        // The rows appear now, in their own currency if need be, and are repriced when the rate
        // arrives.
        showState();
        QCoro::Task<> rate = loadViewFxRate(m_viewCurrency);
        co_await std::move(rate);
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = ServiceItemsApi::listErrorText(std::current_exception());
    }
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    m_loading = false;
    showState();
}

// Does nothing while conversion is off. Prices are refreshed at once with whatever rate is cached,
// and loadViewFxRate() refreshes them again after fetching a missing one.
void ServicesTabServices::onGlobalCurrencyChanged()
{
    if (!m_autoExchange) return;
    const QString next = TilloraCurrencyState::resolve(m_enabledCodes, m_priceCurrency);
    if (next == m_viewCurrency) return;
    m_viewCurrency = next;
    m_model->refreshPrices();
    loadViewFxRate(next);
}

// An empty dialog result ends here without a reload. The success message waits for the reload but
// does not depend on it, since tryLoad() keeps its errors to itself and shows them on the page.
QCoro::Task<> ServicesTabServices::openCreate()
{
    if (!m_access.canManageCatalog() || !m_businessId) co_return;
    QPointer self(this);
    QCoro::Task<std::optional<QJsonObject>> dialog = showCreateServiceDialog(this, *m_businessId);
    const auto saved = co_await std::move(dialog);
    if (!self || !saved) co_return;
    QCoro::Task<> reload = tryLoad();
    co_await std::move(reload);
    if (self) showTilloraSuccess(this, QStringLiteral("Service created"));
}

// The item is taken by value, so the coroutine keeps its own copy even after the menu action or
// click handler that started it is gone.
QCoro::Task<> ServicesTabServices::openEdit(QJsonObject item)
{
    if (!m_access.canManageCatalog() || !m_businessId) co_return;
    QPointer self(this);
    QCoro::Task<std::optional<QJsonObject>> dialog =
        showCreateServiceDialog(this, *m_businessId, item);
    const auto saved = co_await std::move(dialog);
    if (!self || !saved) co_return;
    QCoro::Task<> reload = tryLoad();
    co_await std::move(reload);
    if (self) showTilloraSuccess(this, QStringLiteral("Service updated"));
}

QCoro::Task<> ServicesTabServices::deleteService(QJsonObject item)
{
    if (!m_access.canManageCatalog()) co_return;
    // A missing or unreadable id becomes 0 and stops here, before the user is asked anything.
    const qint64 id = ServiceItemsApi::wholeId(item.value(QStringLiteral("id"))).value_or(0);
    if (id <= 0) co_return;
    const QJsonValue nameValue = item.value(QStringLiteral("name"));
    // Only a missing or null name is replaced by the general word; the name serves the question
    // alone, while the id selects what is deleted.
    const QString name = nameValue.isUndefined() || nameValue.isNull()
                             ? QStringLiteral("Service")
                             : nameValue.toVariant().toString();
    QPointer self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Delete service?"),
        name + QStringLiteral(" will be permanently deleted."), QStringLiteral("Delete"), true);
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    try {
        QCoro::Task<> removing = ServiceItemsApi::remove(id);
        co_await std::move(removing);
    } catch (...) {
        // The text is built inside the handler, where the current exception is available, and
        // needs no widget; only showing it does. The list stays as it was after a failed delete.
        const QString text = ServiceItemsApi::deleteErrorText(std::current_exception());
        if (self) showTilloraError(this, text);
        co_return;
    }
    if (!self) co_return;
    QCoro::Task<> reload = tryLoad();
    co_await std::move(reload);
    if (self) showTilloraSuccess(this, QStringLiteral("Service deleted"));
}

} // namespace mirvanto
