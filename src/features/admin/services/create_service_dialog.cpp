/*
 * Builds the card in which a service is created or edited, and sends the result to the server. The
 * constructor lays out the form and fills it from the given record if there is one; the business's
 * currency settings load afterwards and replace the provisional price label. Picking or removing a
 * picture changes only local state until save, which writes the item first and its picture second,
 * since the picture calls need the item's id. m_saving blocks a second save, a cancel and picture
 * changes during that time. The coroutines outlive button clicks, so they check a QPointer to the
 * dialog before touching its members after a wait.
 */
#include "features/admin/services/create_service_dialog.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/image_cache.h"
#include "core/utils/json_text.h"
#include "features/admin/services/api/service_items_api.h"
#include "features/admin/services/services_colors.h"
#include "features/admin/services/services_ui.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Text passes through as it is, even when empty; the fallback covers only null and a missing key.
// Other values become their JSON text, so a numeric base_price of 12.5 fills the field with
// "12.5".
QString textOf(const QJsonObject &item, const char *key, const QString &fallback = {})
{
    const QJsonValue v = item.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isNull() || v.isUndefined()) return fallback;
    return QString::fromUtf8(json_text::write(v));
}

// The clip path is set before anything is drawn, so both the fill and the picture get the rounded
// corners. A null image gives the filled tile alone.
QPixmap roundedPixmap(const QImage &image, int size, const QColor &fill)
{
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 7, 7);
    p.setClipPath(clip);
    p.fillRect(out.rect(), fill);
    if (!image.isNull()) {
        const QImage scaled =
            image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The aspect ratio is kept, so one side can fall short of the tile: a 200 x 100 image at
        // size 56 scales to 56 x 28 and is drawn at (0, 14).
        p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    }
    return out;
}

} // namespace

// The price currency starts from the normalized empty value, so the price label has a code to show
// before the record or the settings supply one.
CreateServiceDialog::CreateServiceDialog(QWidget *context, qint64 businessId,
                                         std::optional<QJsonObject> initial)
    : TilloraDialogShell(context)
    , m_businessId(businessId)
    , m_initial(std::move(initial))
    , m_priceCurrency(ServiceItemsApi::normalizeCurrency(QJsonValue()))
{
    setObjectName(QStringLiteral("createServiceDialog"));
    setDismissible(false);
    setCardRadius(12);
    setFillWidth(true);
    // A size of 1000 x 800 allows a card of 460 x 624; at a width of 400 the limit becomes 364,
    // which leaves 36 pixels beside the card.
    setMaximumCardSize(
        [](const QSize &w) { return QSize(qMin(460, w.width() - 36), int(w.height() * 0.78)); });

    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_title = services_ui::label(QString(), 16, 600, {}, card());
    m_title->setObjectName(QStringLiteral("createServiceTitle"));
    m_title->setContentsMargins(12, 12, 12, 8);
    outer->addWidget(m_title);
    const auto divider = [this] {
        auto *line = new QFrame(card());
        line->setFixedHeight(1);
        module_kit::themedSheet(line, [] {
            return QStringLiteral("background: %1; border: none;")
                .arg(module_kit::border().name(QColor::HexArgb));
        });
        return line;
    };
    outer->addWidget(divider());

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("createServiceForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    m_errorBox = services_ui::label(QString(), 12, 400, services_colors::errorText, form);
    m_errorBox->setObjectName(QStringLiteral("createServiceError"));
    m_errorBox->setWordWrap(true);
    module_kit::themedSheet(m_errorBox, [] {
        const QColor fill = services_colors::errorFill();
        return QStringLiteral("QLabel#createServiceError { color: %1; "
                              "background: rgba(%2, %3, %4, %5); border: 1px "
                              "solid %6; border-radius: 6px; padding: 8px; }")
            .arg(services_colors::errorText().name())
            .arg(fill.red())
            .arg(fill.green())
            .arg(fill.blue())
            .arg(fill.alpha())
            .arg(services_colors::errorBorder().name());
    });
    // Stays hidden until setError gets a text that is not empty.
    m_errorBox->hide();
    column->addWidget(m_errorBox);

    // Each call appends to the column, so the order of the calls below is the order of the fields
    // on the card. The lambda captures locals by reference and must not be kept beyond the
    // constructor.
    const auto field = [&](const QString &name, const QString &label,
                           TilloraTextField::Validator validator = {}, QWidget *prefix = nullptr) {
        TilloraTextField::Options o;
        o.label = label;
        o.validator = std::move(validator);
        o.prefixIcon = prefix;
        auto *f = new TilloraTextField(o, form);
        f->setObjectName(name);
        column->addWidget(f);
        return f;
    };
    // Trimming serves the check alone: a name of blanks is refused, while save puts the text into
    // the payload as typed.
    m_name = field(QStringLiteral("serviceName"), QStringLiteral("Name *"),
                   [](const QString &text) -> std::optional<QString> {
                       if (text.trimmed().isEmpty()) return QStringLiteral("Required");
                       return std::nullopt;
                   });
    m_code = field(QStringLiteral("serviceCode"), QStringLiteral("Code (optional)"));
    m_category = field(QStringLiteral("serviceCategory"), QStringLiteral("Category (optional)"));
    // Kept as a member because refreshTexts rewrites the symbol when the currency changes. The
    // price field's own label is empty here for the same reason.
    m_pricePrefix = services_ui::label(QString(), 13, 500, {}, nullptr);
    m_pricePrefix->setObjectName(QStringLiteral("servicePricePrefix"));
    m_price = field(QStringLiteral("servicePrice"), QString(), {}, m_pricePrefix);
    m_price->setText(QStringLiteral("0.00"));

    // The picture box.
    auto *pictureBox = services_ui::box(QStringLiteral("servicePictureBox"), 7, {}, {}, form);
    auto *pictureRow = new QHBoxLayout(pictureBox);
    pictureRow->setContentsMargins(8, 8, 8, 8);
    pictureRow->setSpacing(10);
    m_preview = new QLabel(pictureBox);
    m_preview->setObjectName(QStringLiteral("servicePicturePreview"));
    m_preview->setFixedSize(56, 56);
    m_preview->setAlignment(Qt::AlignCenter);
    pictureRow->addWidget(m_preview, 0, Qt::AlignTop);
    auto *pictureTexts = new QVBoxLayout;
    pictureTexts->setSpacing(2);
    pictureTexts->addWidget(
        services_ui::label(QStringLiteral("Service image"), 12, 500, {}, pictureBox));
    // One line: a long file name is cut with an ellipsis.
    m_caption = tilloraText(QString(), 12, 400, true, pictureBox);
    m_caption->setObjectName(QStringLiteral("servicePictureCaption"));
    m_caption->setMaxLines(1);
    // The ignored width keeps a long file name from widening the row; the caption takes the space
    // that is left and cuts its text there.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pictureTexts->addWidget(m_caption);
    pictureTexts->addSpacing(2);
    auto *pictureButtons = new QHBoxLayout;
    pictureButtons->setSpacing(6);
    m_choose = new TilloraButton(
        QStringLiteral("Choose"), [this] { pickImage(); }, TilloraButtonVariant::outline,
        QStringLiteral("image"), pictureBox);
    m_choose->setObjectName(QStringLiteral("serviceChooseImage"));
    m_choose->setButtonHeight(30);
    m_remove = new TilloraButton(
        QStringLiteral("Remove"), [this] { removePicture(); }, TilloraButtonVariant::ghost,
        QStringLiteral("close"), pictureBox);
    m_remove->setObjectName(QStringLiteral("serviceRemoveImage"));
    m_remove->setButtonHeight(30);
    pictureButtons->addWidget(m_choose);
    pictureButtons->addWidget(m_remove);
    pictureButtons->addStretch(1);
    pictureTexts->addLayout(pictureButtons);
    pictureRow->addLayout(pictureTexts, 1);
    column->addWidget(pictureBox);

    auto *activeBox = new QWidget(form);
    activeBox->setFixedHeight(34);
    auto *activeRow = new QHBoxLayout(activeBox);
    activeRow->setContentsMargins(0, 0, 0, 0);
    activeRow->addWidget(services_ui::label(QStringLiteral("Active"), 12, 400, {}, activeBox));
    activeRow->addStretch(1);
    m_active = new TilloraSwitch(true, activeBox);
    m_active->setObjectName(QStringLiteral("serviceActive"));
    activeRow->addWidget(m_active);
    column->addWidget(activeBox);
    column->addStretch(1);
    // As high as the form up to the card's limit, scrolling only past that.
    auto *scroll = new TilloraFitScrollArea(form, card());
    scroll->setObjectName(QStringLiteral("createServiceScroll"));
    outer->addWidget(scroll, 1);
    outer->addWidget(divider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(10, 6, 10, 10);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"),
        [this] {
            // A cancel during a save would close the card while its request is still under way, so
            // the click does nothing then.
            if (!m_saving) reject();
        },
        TilloraButtonVariant::ghost, QString(), card());
    m_cancel->setObjectName(QStringLiteral("createServiceCancel"));
    m_cancel->setButtonHeight(34);
    m_submit = new TilloraButton(
        QString(), [this] { save(); }, TilloraButtonVariant::primary, QStringLiteral("save"),
        card());
    m_submit->setObjectName(QStringLiteral("createServiceSubmit"));
    m_submit->setButtonHeight(34);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    footer->addWidget(m_submit);
    outer->addLayout(footer);

    if (m_initial) {
        const QJsonObject &item = *m_initial;
        m_name->setText(textOf(item, "name"));
        m_code->setText(textOf(item, "code"));
        m_category->setText(textOf(item, "category"));
        m_price->setText(textOf(item, "base_price", QStringLiteral("0.00")));
        m_active->setChecked(ServiceItemsApi::isActive(item));
        // The record's own currency and symbols serve until loadCurrencySettings succeeds and
        // replaces them with those of the business.
        m_priceCurrency = ServiceItemsApi::priceCurrencyOf(item);
        m_baseSymbol = textOf(item, "base_currency_symbol").trimmed();
        m_symbols = ServiceItemsApi::readStringMap(item.value(QStringLiteral("currency_symbols")));
        m_existingUrl = ServiceItemsApi::imageUrlOf(item).value_or(QString());
    }
    // The initials tile is drawn from the name, so typing must redraw it. Connecting after the
    // fields are filled keeps the setText above from triggering a redraw; the call below draws the
    // first picture.
    connect(m_name, &TilloraTextField::changed, this, [this] { refreshPicture(); });
    refreshTexts();
    refreshPicture();
    QPointer self(this);
    // The zero timer starts the request from the event loop, once the constructor has returned.
    // Until the reply comes, the form shows the provisional currency.
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadCurrencySettings();
    });
}

// m_removePicture need not be asked: removePicture empties both sources when it sets that flag.
bool CreateServiceDialog::hasPicture() const
{
    return !m_pickedBytes.isEmpty() || !m_existingUrl.isEmpty();
}

// The symbol map comes first, then the base symbol, which applies only to the price currency, then
// the built-in default. A blank entry counts as missing: with "USD" as price currency, a blank map
// entry and a base symbol "US$", the result is "US$".
QString CreateServiceDialog::currencySymbol(const QString &code) const
{
    const QString c = ServiceItemsApi::normalizeCurrency(code);
    const QString own = m_symbols.value(c).trimmed();
    if (!own.isEmpty()) return own;
    if (c == m_priceCurrency && !m_baseSymbol.trimmed().isEmpty()) return m_baseSymbol.trimmed();
    return TilloraCurrencies::defaultSymbolFor(c);
}

// Must run again after a change to m_initial, m_priceCurrency, m_baseSymbol or m_symbols, because
// the labels hold copies of the text.
void CreateServiceDialog::refreshTexts()
{
    m_title->setText(isEdit() ? QStringLiteral("Edit Service") : QStringLiteral("Create Service"));
    m_submit->setLabel(isEdit() ? QStringLiteral("Save") : QStringLiteral("Create"));
    m_price->setLabel(QStringLiteral("Base Price (%1)").arg(m_priceCurrency));
    m_pricePrefix->setText(currencySymbol(m_priceCurrency) + QLatin1Char(' '));
}

// A picked file wins over the stored picture, and the initials tile stands in when neither can be
// shown. Safe to repeat, as it derives everything from the current fields.
void CreateServiceDialog::refreshPicture()
{
    const QColor primary = palette().color(QPalette::Highlight);
    const auto initialsTile = [this, primary] {
        QPixmap out(56, 56);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(services_ui::withAlpha(primary, 0.10));
        p.drawRoundedRect(QRectF(0, 0, 56, 56), 7, 7);
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(primary);
        p.drawText(out.rect(), Qt::AlignCenter, ServiceItemsApi::serviceInitials(m_name->text()));
        return out;
    };
    if (!m_pickedBytes.isEmpty()) {
        QImage image;
        image.loadFromData(m_pickedBytes);
        // Bytes that do not decode as an image show the initials, while the caption below still
        // gives the file name.
        m_preview->setPixmap(image.isNull() ? initialsTile()
                                            : roundedPixmap(image, 56, Qt::transparent));
    } else if (!m_existingUrl.isEmpty()) {
        const QUrl url(m_existingUrl);
        // The picture is asked for at 112 x 112, twice the tile's side, and roundedPixmap brings
        // it down to 56. The lookup and the fetch use the same URL and size.
        const QImage cached = ImageCache::instance().cached(url, QSize(112, 112));
        if (!cached.isNull()) {
            m_preview->setPixmap(roundedPixmap(cached, 56, Qt::transparent));
        } else {
            m_preview->setPixmap(initialsTile());
            QPointer self(this);
            ImageCache::instance().fetch(
                url, QSize(112, 112), this, [self, url](const QImage &image) {
                    if (!self || image.isNull()) return;
                    // The answer can arrive after the user has removed the stored picture or
                    // picked a file. Without this check the late image would cover the newer
                    // choice.
                    if (self->m_existingUrl != url.toString() || !self->m_pickedBytes.isEmpty())
                        return;
                    self->m_preview->setPixmap(roundedPixmap(image, 56, Qt::transparent));
                });
        }
    } else {
        m_preview->setPixmap(initialsTile());
    }
    // "Image selected" stands for a picture without a file name, such as the one already stored
    // with the record.
    m_caption->setPlainText(!m_pickedName.isEmpty() ? m_pickedName
                            : hasPicture()          ? QStringLiteral("Image selected")
                                                    : QStringLiteral("No image"));
    m_remove->setVisible(hasPicture());
}

// An empty text clears the message and hides the box, which is how save and setPickedImage reset
// it.
void CreateServiceDialog::setError(const QString &text)
{
    m_error = text;
    m_errorBox->setText(text);
    m_errorBox->setVisible(!text.isEmpty());
}

void CreateServiceDialog::setPickedImage(QByteArray bytes, QString fileName)
{
    if (m_saving) return;
    // An empty array means that the file could not be opened or has no content. Returning here
    // leaves an earlier pick and the removal flag as they were.
    if (bytes.isEmpty()) {
        setError(QStringLiteral("Image file could not be read."));
        return;
    }
    m_pickedBytes = std::move(bytes);
    m_pickedName = std::move(fileName);
    // A new pick cancels an earlier removal. The stored URL may stay, since picked bytes take
    // precedence over it.
    m_removePicture = false;
    setError(QString());
    refreshPicture();
}

// Nothing is sent here; save reads the flag and calls clearImage. The flag is set for a picked
// file too, so removing a pick on a new service makes save follow the create with clearImage.
void CreateServiceDialog::removePicture()
{
    if (m_saving) return;
    m_pickedBytes.clear();
    m_pickedName.clear();
    m_existingUrl.clear();
    m_removePicture = true;
    refreshPicture();
}

QCoro::Task<> CreateServiceDialog::pickImage()
{
    if (m_saving) co_return;
    QPointer self(this);
    QCoro::Task<std::optional<QString>> picking =
        pickExistingFile(this, QStringLiteral("Choose a picture"),
                         QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    const std::optional<QString> path = co_await std::move(picking);
    // The dialog may have been destroyed while the picker was open, and a cancelled picker returns
    // no path; in that case the current picture stays.
    if (!self || !path) co_return;
    QFile file(*path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // A failed open leaves the bytes empty, which setPickedImage reports as an error. It also
    // checks m_saving again, as a save may have begun while the picker was open.
    setPickedImage(std::move(bytes), QFileInfo(*path).fileName());
}

// A failure here shows no message: the form stays usable with the currency it already has.
QCoro::Task<> CreateServiceDialog::loadCurrencySettings()
{
    QPointer self(this);
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("business"), QString::number(m_businessId));
        const HttpResponse reply =
            co_await ApiClient::client().get(QStringLiteral("business-settings/me/"), query);
        const QJsonValue body = reply.json();
        // A reply that is not an object is read as an empty one, so the settings class supplies
        // its own values for it.
        const TilloraBusinessCurrencySettings settings = TilloraBusinessCurrencySettings::fromMap(
            body.isObject() ? body.toObject() : QJsonObject());
        if (!self) co_return;
        m_priceCurrency = ServiceItemsApi::normalizeCurrency(settings.baseCurrency);
        m_baseSymbol = settings.baseCurrencySymbol;
        // Cleared first so that symbols from the record do not linger beside those of the
        // business.
        m_symbols.clear();
        for (auto it = settings.currencySymbols.constBegin();
             it != settings.currencySymbols.constEnd(); ++it)
            m_symbols.insert(it.key(), it.value());
    } catch (...) {
        if (!self) co_return;
        m_priceCurrency = ServiceItemsApi::normalizeCurrency(m_priceCurrency);
        // Only a blank symbol is filled in; one that came with the record is kept.
        if (m_baseSymbol.trimmed().isEmpty())
            m_baseSymbol = TilloraCurrencies::defaultSymbolFor(m_priceCurrency);
    }
    refreshTexts();
}

// Switches the flag and the controls together. Each save that sets it must reach the call with
// false while the dialog lives, or the card stays locked.
void CreateServiceDialog::setSaving(bool saving)
{
    m_saving = saving;
    TilloraDialogShell::setBusy(saving);
    m_cancel->setEnabled(!saving);
    m_choose->setEnabled(!saving);
    m_remove->setEnabled(!saving);
    m_active->setEnabled(!saving);
    m_submit->setLoading(saving);
}

// Looks for an item that a timed-out create may have left on the server. The name narrows the
// list, then name and code must both match apart from case and outer blanks: "oil change " with
// "oc1" finds "Oil Change" with "OC1". A missing code reads as empty text and matches a blank one.
// The first match is returned, and a failed listing throws to the caller.
QCoro::Task<std::optional<QJsonObject>> CreateServiceDialog::findItem(ServiceItemPayload payload)
{
    QCoro::Task<QList<QJsonObject>> listing = ServiceItemsApi::list(payload.business, payload.name);
    const QList<QJsonObject> items = co_await std::move(listing);
    const auto same = [](const QJsonValue &value, const QString &text) {
        return value.toString().trimmed().compare(text.trimmed(), Qt::CaseInsensitive) == 0;
    };
    for (const QJsonObject &item : items)
        if (same(item.value(QStringLiteral("name")), payload.name) &&
            same(item.value(QStringLiteral("code")), payload.code))
            co_return item;
    co_return std::nullopt;
}

QCoro::Task<> CreateServiceDialog::save()
{
    if (m_saving) co_return;
    // Clears the message of the previous attempt before validation, so it does not remain beside
    // new field errors.
    setError(QString());
    if (!validateTilloraFields(card())) co_return;
    QPointer self(this);
    setSaving(true);
    // The form is copied before the first wait, so changes to the fields during the requests do
    // not alter what is sent.
    ServiceItemPayload payload;
    payload.business = m_businessId;
    payload.name = m_name->text();
    payload.code = m_code->text();
    payload.category = m_category->text();
    payload.basePrice = m_price->text();
    payload.isActive = m_active->isChecked();
    const QByteArray bytes = m_pickedBytes;
    const QString pickedName = m_pickedName;
    const bool remove = m_removePicture;
    std::optional<QJsonObject> initial = m_initial;

    QString failure;
    std::optional<QJsonObject> saved;
    try {
        QJsonObject item;
        if (!initial) {
            std::optional<QJsonObject> held;
            // After a timeout the server may hold the item although no answer came, and a plain
            // retry could create it twice. The search comes first, and a match takes the place of
            // the create.
            if (m_createUnconfirmed) {
                QCoro::Task<std::optional<QJsonObject>> finding = findItem(payload);
                held = co_await std::move(finding);
                if (!self) co_return;
                // Reached only when the search has finished. If it throws, the flag stays set and
                // the next attempt searches again.
                m_createUnconfirmed = false;
            }
            if (held) {
                item = *held;
            } else {
                QCoro::Task<QJsonObject> creating = ServiceItemsApi::create(payload);
                try {
                    item = co_await std::move(creating);
                } catch (...) {
                    const std::exception_ptr error = std::current_exception();
                    // Only a timeout leaves the outcome open, so other errors do not set the flag.
                    // The rethrow lets the outer handler turn the error into the text shown.
                    if (self && HttpFailure::isTimeout(error)) m_createUnconfirmed = true;
                    throw;
                }
            }
        } else {
            const auto id = ServiceItemsApi::wholeId(initial->value(QStringLiteral("id")));
            if (!id)
                throw UserFacingError(
                    QStringLiteral("Exception: Service ID could not be resolved."));
            QCoro::Task<QJsonObject> updating = ServiceItemsApi::update(*id, payload);
            item = co_await std::move(updating);
        }
        // The picture calls below need the id, so a reply without a usable one counts as a failure
        // even though the write went through.
        const auto id = ServiceItemsApi::wholeId(item.value(QStringLiteral("id")));
        if (!id)
            throw UserFacingError(
                QStringLiteral("Exception: Service ID could not be resolved after save."));
        if (self && !initial) {
            // The item exists now: a retry after a failed picture step edits it.
            m_initial = item;
            // Switches the title and the button to their edit wording. The local copy named
            // initial stays empty, so this run still counts as a create.
            refreshTexts();
        }
        // New bytes go before a removal, and at most one picture call is made. It uses only local
        // copies, so it goes on even if the dialog has been destroyed. After a failed upload the
        // picked bytes are still held, and the next save updates the item and uploads them again.
        if (!bytes.isEmpty()) {
            QCoro::Task<QJsonObject> uploading =
                ServiceItemsApi::uploadImage(*id, bytes, pickedName);
            item = co_await std::move(uploading);
        } else if (remove) {
            QCoro::Task<QJsonObject> clearing = ServiceItemsApi::clearImage(*id);
            item = co_await std::move(clearing);
        }
        // Set only when every step has succeeded; it holds the reply of the last step, which
        // includes a picture change if one was made.
        saved = item;
    } catch (...) {
        failure = ServiceItemsApi::writeErrorText(std::current_exception());
    }
    if (!self) co_return;
    // Success and failure both pass here, so the controls are released in either case.
    setSaving(false);
    if (saved) {
        // Stored before accept, because showCreateServiceDialog reads saved() for its result once
        // the dialog closes.
        m_saved = saved;
        accept();
        co_return;
    }
    // The card stays open with the input untouched, ready for another attempt.
    setError(failure);
}

// Without an initial record the dialog opens for a new service. The result is the item as last
// returned by the server, or none after a cancel, since m_saved is set only on a completed save.
// An item created before a failed picture step is therefore not reported if the user then cancels.
QCoro::Task<std::optional<QJsonObject>> showCreateServiceDialog(QWidget *context, qint64 businessId,
                                                                std::optional<QJsonObject> initial)
{
    auto *dialog = new CreateServiceDialog(context, businessId, std::move(initial));
    const auto read = [](CreateServiceDialog *d) { return d->saved(); };
    QCoro::Task<std::optional<QJsonObject>> closing = awaitDialogValue(dialog, read);
    std::optional<QJsonObject> saved = co_await std::move(closing);
    co_return saved;
}

} // namespace mirvanto
