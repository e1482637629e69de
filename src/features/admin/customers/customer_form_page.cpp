/*
 * Shows a form for a new customer or an existing record and saves it in steps: the customer, then
 * the photo, then an opening balance for a new one. The constructor checks the record, builds and
 * fills the widgets, and leaves the loading of currencies, business id and categories to a
 * zero-delay timer. Choices land in members, and the refresh methods carry members back to the
 * widgets, so they have to run after a change. Finished save steps are remembered, so pressing
 * Save again after a failure continues from there. The coroutines hold a QPointer and test it
 * before touching the page again after a wait.
 */
#include "features/admin/customers/customer_form_page.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "features/admin/customers/customer_readers.h"
#include "features/admin/customers/customers_api.h"
#include "features/admin/customers/customers_palette.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using customer_readers::first;
using customer_readers::intOrNull;

namespace {

// Side of the photo circle in logical pixels. showPhoto multiplies it by the device pixel ratio
// for the pixmap and halves it for the radius of the placeholder disc.
constexpr int kPhotoSize = 74;

// Reads a field that records may carry under several names and trims it, so callers can treat
// blank text and empty text alike.
QString trimmedText(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    return lenient::toString(first(row, keys)).trimmed();
}

// `lines` sets both the minimum and the maximum, so a field made with 2 does not grow beyond two
// lines.
TilloraTextField *field(const QString &label, QWidget *parent, const QString &name, int lines = 1)
{
    TilloraTextField::Options o;
    o.label = label;
    o.minLines = lines;
    o.maxLines = lines;
    auto *f = new TilloraTextField(o, parent);
    f->setObjectName(name);
    return f;
}

// Returns the frame and hands its layout out through `body`. The layout belongs to the frame; the
// caller only adds rows to it, below the heading that is already there.
QFrame *card(const QString &title, QWidget *parent, QVBoxLayout **body)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("customerFormCard"));
    module_kit::styleBox(frame, 14, Qt::transparent, {});
    *body = new QVBoxLayout(frame);
    (*body)->setContentsMargins(14, 14, 14, 14);
    (*body)->setSpacing(10);
    auto *heading = new QLabel(title, frame);
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    (*body)->addWidget(heading);
    return frame;
}

// Renders one value of an error reply for the snack bar. A list such as ["Too short", "Invalid"]
// becomes [Too short, Invalid], without the quotes of raw JSON.
QString valueText(const QJsonValue &v)
{
    if (v.isArray()) {
        QStringList items;
        for (const QJsonValue &item : v.toArray())
            items.append(lenient::textForm(item));
        return QStringLiteral("[") + items.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    return lenient::textForm(v);
}

} // namespace

// The reference stays valid for the whole run because the list is a function-local static. Each
// name here has to match a branch of areasOf exactly, or choosing that country leaves the area box
// empty and disabled.
const QStringList &CustomerFormPage::countries()
{
    static const QStringList list{QStringLiteral("Somaliland"), QStringLiteral("Somalia"),
                                  QStringLiteral("Ethiopia"), QStringLiteral("Kenya"),
                                  QStringLiteral("Djibouti")};
    return list;
}

// The first entry matters: choosing a country in the form takes it as the new area. A country
// without a branch gives an empty list, which submit reads as "no area required".
QStringList CustomerFormPage::areasOf(const QString &country)
{
    if (country == QStringLiteral("Somaliland"))
        return {"Hargeisa", "Burao", "Berbera", "Borama", "Erigavo", "Laascaanood", "Gabiley"};
    if (country == QStringLiteral("Somalia"))
        return {"Mogadishu", "Kismayo", "Baidoa", "Galkayo", "Garowe", "Bosaso"};
    if (country == QStringLiteral("Ethiopia")) return {"Jigjiga", "Addis Ababa", "Dire Dawa"};
    if (country == QStringLiteral("Kenya")) return {"Nairobi", "Mombasa", "Garissa", "Wajir"};
    if (country == QStringLiteral("Djibouti")) return {"Djibouti City", "Ali Sabieh", "Tadjoura"};
    return {};
}

// Accepts a bare array or an object that wraps the rows in "results" or "data". "data" is used
// when "results" is missing or null; an empty "results" array still counts as the answer. Anything
// that is not an array in the end yields no rows.
QList<QJsonObject> CustomerFormPage::categoryRows(const QJsonValue &reply)
{
    QJsonArray list;
    if (reply.isArray())
        list = reply.toArray();
    else if (reply.isObject()) {
        const QJsonObject o = reply.toObject();
        const QJsonValue rows =
            o.contains(QStringLiteral("results")) && !o.value(QStringLiteral("results")).isNull()
                ? o.value(QStringLiteral("results"))
                : o.value(QStringLiteral("data"));
        list = rows.toArray();
    }
    return lenient::objectsOf(list);
}

// Picks the category for a customer without a usable one. The first row that is flagged as default
// or has the code REGULAR wins, so the order of the rows decides between two candidates. Without
// such a row the first one is taken: for VIP with id 7 and then STAFF with id 9 the result is 7.
std::optional<qint64> CustomerFormPage::defaultCategoryId(const QList<QJsonObject> &rows)
{
    for (const QJsonObject &row : rows) {
        // The flag counts only as a JSON true; a number or a text in its place is not taken for a
        // default.
        const QJsonValue isDefault = row.value(QStringLiteral("is_default"));
        if ((isDefault.isBool() && isDefault.toBool()) ||
            row.value(QStringLiteral("code")).toString() == QStringLiteral("REGULAR"))
            return intOrNull(row.value(QStringLiteral("id")));
    }
    if (rows.isEmpty()) return std::nullopt;
    return intOrNull(rows.first().value(QStringLiteral("id")));
}

QString CustomerFormPage::categoryName(const QJsonObject &row)
{
    const QString name = trimmedText(row, {"name", "category_name"});
    return name.isEmpty() ? QStringLiteral("Category") : name;
}

// Turns a picked picture into a small JPEG for the upload. A picture of at most 512 by 512 keeps
// its size but is still re-encoded, which drops transparency, since JPEG has none. Bytes that Qt
// cannot decode come back unchanged.
QByteArray CustomerFormPage::compactProfileImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is read from the header before decoding, and it describes the stored pixels, before
    // the rotation that setAutoTransform applies.
    const QSize decoded = reader.size();
    // The orientation stored by a camera has to be applied to the pixels here, because the image
    // is saved again from those pixels alone.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return bytes;
    // An upright 2048 by 1024 picture is scaled to a width of 512 and becomes 512 by 256; the
    // other side follows in proportion.
    if (decoded.width() > 512 || decoded.height() > 512) {
        if (decoded.height() > decoded.width())
            image = image.scaledToHeight(512, Qt::SmoothTransformation);
        else
            image = image.scaledToWidth(512, Qt::SmoothTransformation);
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    image.save(&sink, "JPEG", 82);
    return out;
}

std::optional<QString> CustomerFormPage::resolveMediaUrl(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return text;
    QString origin = ApiClient::baseUrl().toString();
    // Media paths are joined to the server's root, so a trailing "/api" or "/api/" is cut from the
    // base address. Both "/media/a.jpg" and "media/a.jpg" then end up as root plus "/media/a.jpg".
    origin.remove(QRegularExpression(QStringLiteral("/api/?$")));
    return text.startsWith(QLatin1Char('/')) ? origin + text : origin + QLatin1Char('/') + text;
}

// Rethrows the stored exception to tell its type and builds the text for the snack bar. For a
// reply whose body is an object it lists each field, so {"phone": ["Taken"], "email": ["Invalid"]}
// reads "phone: [Taken] | email: [Invalid]". A non-empty text body is shown as it is, and other
// bodies give the plain "Save failed".
QString CustomerFormPage::saveFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        // No reply at all (refused, timed out, unreachable): say why, not only that it failed.
        if (!failure.hasResponse())
            return QStringLiteral("Save failed: ") +
                   tilloraErrorMessage(failure, QStringLiteral("error"));
        const QJsonValue body = failure.body();
        if (body.isObject()) {
            const QJsonObject o = body.toObject();
            if (o.isEmpty()) return QStringLiteral("Save failed");
            // QJsonObject keeps its keys sorted, so the order the server sent has to come from the
            // raw body. If that does not yield an object, the sorted keys are used, and the values
            // are taken from the parsed body either way.
            const OrderedJson ordered = OrderedJson::body(failure.rawBody(), body);
            QStringList parts;
            const QStringList keys = ordered.isObject() ? ordered.keys : o.keys();
            for (const QString &key : keys)
                parts.append(key + QStringLiteral(": ") + valueText(o.value(key)));
            return parts.join(QStringLiteral(" | "));
        }
        if (body.isString() && !body.toString().isEmpty()) return body.toString();
        return QStringLiteral("Save failed");
    } catch (const std::exception &e) {
        return QStringLiteral("Save failed: ") + tilloraErrorMessage(e, QStringLiteral("error"));
    } catch (...) {
        return QStringLiteral("Save failed");
    }
}

// Looks through the keys in this order and returns the first whole number found, so "business_id"
// wins over the keys after it. The value may be stored as text or as a number. No result means the
// form shows its banner and Save stays disabled.
std::optional<qint64> CustomerFormPage::storedBusinessId()
{
    for (const char *key : {"business_id", "current_business_id", "active_business", "business"}) {
        const QString k = QLatin1String(key);
        if (!PreferencesStore::contains(k)) continue;
        if (const auto text = PreferencesStore::getString(k)) {
            bool ok = false;
            // Text that is not a whole number does not end the search; the same key is then tried
            // as a number, and after that the next key.
            const qint64 n = text->trimmed().toLongLong(&ok);
            if (ok) return n;
        }
        if (const auto n = PreferencesStore::getInt(k)) return *n;
    }
    return std::nullopt;
}

// The order matters here. The record is checked first, because build reads m_unreadable for the
// notice and m_row for the title. Prefilling needs the finished widgets, and refreshState comes
// last because it reads what prefill stored. A record that fails the check gets neither a saved id
// nor its values in the fields.
CustomerFormPage::CustomerFormPage(std::optional<QJsonObject> row, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(row))
{
    setObjectName(QStringLiteral("customerFormPage"));
    if (m_row) {
        // A record whose id is not a server id or whose figures the exact amount type cannot
        // hold is never opened for editing: the form says why and cannot save.
        if (const auto problem = list_reply::recordProblem(
                *m_row, {"credit_limit", "creditLimit", "pay_term_days", "payTermDays",
                         "balance_usd", "opening_balance"}))
            m_unreadable = QStringLiteral("This customer cannot be edited: its record from the "
                                          "server cannot be read (") +
                           *problem + QStringLiteral(").");
        else
            m_savedId = intOrNull(m_row->value(QStringLiteral("id")));
    }
    build();
    if (m_row && !m_unreadable) prefill(*m_row);
    if (m_unreadable) {
        // The fields sit in the scroll area and are locked with it. The header's close icon and
        // the Close button lie outside, so the user can still leave.
        for (QScrollArea *body : findChildren<QScrollArea *>())
            body->setEnabled(false);
    }
    refreshState();
    QPointer<CustomerFormPage> self(this);
    // Runs once the event loop is reached, after the constructor has returned, so the loading
    // panel can stand in for the form until then. loadCurrencies is started without being awaited;
    // the form appears while currencies and categories may still be on their way.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->loadCurrencies();
        self->m_businessId = storedBusinessId();
        self->m_loading = false;
        self->refreshState();
        self->loadCategories();
    });
}

// Creates all widgets once and connects them; later changes only show, hide, enable or relabel
// them. From top to bottom come the header, the banner, the unreadable notice, the loading panel,
// the scrolling form and the buttons. The calls at the end need every widget they touch, so new
// widgets have to be created before them.
void CustomerFormPage::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *headerBar = new QWidget(this);
    headerBar->setObjectName(QStringLiteral("customerFormHeader"));
    headerBar->setFixedHeight(54);
    auto *header = new QHBoxLayout(headerBar);
    header->setContentsMargins(14, 0, 8, 0);
    header->setSpacing(10);
    // The icon and the title depend on m_row alone here. After a new customer has been saved,
    // refreshState changes the title.
    m_titleIcon = module_kit::glyph(
        m_row ? QStringLiteral("edit") : QStringLiteral("person_add"),
        [] { return OperationsThemeColors::operationsText(); }, 22, headerBar);
    header->addWidget(m_titleIcon);
    m_title =
        new QLabel(m_row ? QStringLiteral("Edit Customer") : QStringLiteral("New Customer"), this);
    m_title->setObjectName(QStringLiteral("customerFormTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::ExtraBold);
    m_title->setFont(tf);
    module_kit::elide(m_title);
    header->addWidget(m_title, 1);
    m_closeIcon = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { Q_EMIT finished(false); },
        headerBar);
    m_closeIcon->setObjectName(QStringLiteral("customerFormCloseIcon"));
    header->addWidget(m_closeIcon);
    outer->addWidget(headerBar);

    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("customerFormBanner"));
    // The warning role of the theme, as a tint behind the text and as the text itself.
    module_kit::themedSheet(m_banner, [] {
        return QStringLiteral("#customerFormBanner{background:%1;}")
            .arg(module_kit::withAlpha(theme_role::warning(), 0.16).name(QColor::HexArgb));
    });
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(8, 4, 8, 4);
    auto *bannerText = new QLabel(
        QStringLiteral("Business ID was not found. Please select a business before saving this "
                       "customer."),
        m_banner);
    bannerText->setWordWrap(true);
    module_kit::themedSheet(bannerText, [] {
        return QStringLiteral("QLabel{color:%1;padding:4px;}")
            .arg(readableForeground(module_kit::surface(), theme_role::warning().darker(220))
                     .name());
    });
    bannerRow->addWidget(bannerText, 1);
    auto *bannerOk = new TilloraButton(QStringLiteral("Ok"), m_banner);
    bannerOk->setObjectName(QStringLiteral("customerFormBannerOk"));
    bannerOk->setVariant(TilloraButtonVariant::ghost);
    // Acknowledging the missing business closes the form with `false`, the same as Close, since
    // nothing could be saved without one.
    bannerOk->setOnPressed([this] { Q_EMIT finished(false); });
    bannerRow->addWidget(bannerOk);
    m_banner->hide();
    outer->addWidget(m_banner);
    m_unreadableNotice = new QLabel(m_unreadable.value_or(QString()), this);
    m_unreadableNotice->setObjectName(QStringLiteral("customerFormUnreadable"));
    m_unreadableNotice->setWordWrap(true);
    module_kit::themedSheet(m_unreadableNotice, [] {
        return QStringLiteral("QLabel{background:%1;color:%2;padding:8px;}")
            .arg(customers_palette::unreadableFill().name(),
                 customers_palette::unreadableText().name());
    });
    m_unreadableNotice->setVisible(m_unreadable.has_value());
    outer->addWidget(m_unreadableNotice);

    // The panel and the scroll area have the same stretch and are never shown together:
    // refreshState shows one or the other by m_loading.
    m_loadingPanel = new TilloraLoadingPanel(QStringLiteral("Loading customer form..."), 160, this);
    m_loadingPanel->setObjectName(QStringLiteral("customerFormLoading"));
    outer->addWidget(m_loadingPanel, 1);

    auto *scroll = new QScrollArea(this);
    m_form = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(14, 8, 14, 8);
    grid->setSpacing(12);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    QVBoxLayout *info = nullptr;
    QFrame *infoCard = card(QStringLiteral("Customer Info"), body, &info);
    auto *photoRow = new QHBoxLayout;
    m_photoCircle = new QWidget(infoCard);
    m_photoCircle->setObjectName(QStringLiteral("customerFormPhotoCircle"));
    m_photoCircle->setFixedSize(kPhotoSize, kPhotoSize);
    // showPhoto empties this layout and fills it with the current picture, so nothing else may be
    // put into it.
    auto *circleLayout = new QVBoxLayout(m_photoCircle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    photoRow->addWidget(m_photoCircle);
    m_photoState = new QLabel(infoCard);
    m_photoState->setObjectName(QStringLiteral("customerFormPhotoState"));
    m_photoButton = new TilloraButton(QStringLiteral("Photo"), infoCard);
    m_photoButton->setObjectName(QStringLiteral("customerFormPhoto"));
    m_photoButton->setVariant(TilloraButtonVariant::outline);
    m_photoButton->setIconName(QStringLiteral("photo_camera"));
    m_photoButton->setOnPressed([this] { pickPhoto(); });
    m_removePhoto = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Remove photo"), [this] { removePhoto(); },
        infoCard);
    m_removePhoto->setObjectName(QStringLiteral("customerFormRemovePhoto"));
    photoRow->addWidget(m_photoState, 1);
    photoRow->addWidget(m_photoButton);
    photoRow->addWidget(m_removePhoto);
    info->addLayout(photoRow);
    m_name = field(QStringLiteral("Full name *"), infoCard, QStringLiteral("customerFormName"));
    m_name->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("Enter a name");
        return std::nullopt;
    });
    info->addWidget(m_name);
    auto *categoryRow = new QHBoxLayout;
    m_category = new QComboBox(infoCard);
    m_category->setObjectName(QStringLiteral("customerFormCategory"));
    // `activated` fires only for a choice by the user. Refilling the box in refreshCategories
    // therefore leaves m_categoryId alone. The same holds for the country, area and currency
    // boxes, whose members have to be set explicitly when code changes the box.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        m_categoryId = intOrNull(m_category->itemData(index).toLongLong());
    });
    categoryRow->addWidget(m_category, 1);
    m_newCategory = new TilloraIconButton(
        QStringLiteral("add"), QStringLiteral("New Category"), [this] { askCategory(); }, infoCard);
    m_newCategory->setObjectName(QStringLiteral("customerFormNewCategory"));
    categoryRow->addWidget(m_newCategory);
    auto *categoryCaption = new QLabel(QStringLiteral("Category"), infoCard);
    module_kit::dressLabel(categoryCaption, 12, 500, module_kit::muted);
    info->addWidget(categoryCaption);
    info->addLayout(categoryRow);
    m_phone =
        field(QStringLiteral("Phone (primary)"), infoCard, QStringLiteral("customerFormPhone"));
    m_phoneAlt =
        field(QStringLiteral("Phone (alt)"), infoCard, QStringLiteral("customerFormPhoneAlt"));
    m_email = field(QStringLiteral("Email"), infoCard, QStringLiteral("customerFormEmail"));
    info->addWidget(m_phone);
    info->addWidget(m_phoneAlt);
    info->addWidget(m_email);
    m_countryBox = new QComboBox(infoCard);
    m_countryBox->setObjectName(QStringLiteral("customerFormCountry"));
    m_countryBox->addItems(countries());
    // A new country makes the old area meaningless, so its first area is taken: Kenya sets
    // Nairobi. m_area has to be set before refreshAreas, which selects that text in the refilled
    // box.
    connect(m_countryBox, &QComboBox::activated, this, [this](int index) {
        m_country = m_countryBox->itemText(index);
        m_area = areasOf(m_country).value(0);
        refreshAreas();
    });
    m_areaBox = new QComboBox(infoCard);
    m_areaBox->setObjectName(QStringLiteral("customerFormArea"));
    connect(m_areaBox, &QComboBox::activated, this,
            [this](int index) { m_area = m_areaBox->itemText(index); });
    auto *place = new QHBoxLayout;
    const auto labelled = [infoCard](const QString &text, QWidget *box) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        auto *caption = new QLabel(text, infoCard);
        module_kit::dressLabel(caption, 12, 500, module_kit::muted);
        column->addWidget(caption);
        column->addWidget(box);
        return column;
    };
    place->addLayout(labelled(QStringLiteral("Country"), m_countryBox), 1);
    place->addLayout(labelled(QStringLiteral("Area/City"), m_areaBox), 1);
    info->addLayout(place);
    m_address =
        field(QStringLiteral("Address"), infoCard, QStringLiteral("customerFormAddress"), 2);
    m_note =
        field(QStringLiteral("Note (optional)"), infoCard, QStringLiteral("customerFormNote"), 2);
    info->addWidget(m_address);
    info->addWidget(m_note);
    auto *activeRow = new QHBoxLayout;
    activeRow->addWidget(new QLabel(QStringLiteral("Is Active"), infoCard), 1);
    m_active = new TilloraSwitch(true, infoCard);
    m_active->setObjectName(QStringLiteral("customerFormActive"));
    activeRow->addWidget(m_active);
    info->addLayout(activeRow);

    QVBoxLayout *policy = nullptr;
    QFrame *policyCard = card(QStringLiteral("Policy / Terms"), body, &policy);
    m_creditLimit = field(QStringLiteral("Credit limit (optional)"), policyCard,
                          QStringLiteral("customerFormCreditLimit"));
    m_payTerm = field(QStringLiteral("Pay term days (0 = COD)"), policyCard,
                      QStringLiteral("customerFormPayTerm"));
    policy->addWidget(m_creditLimit);
    policy->addWidget(m_payTerm);
    policy->addStretch(1);

    QVBoxLayout *opening = nullptr;
    QFrame *openingCard = card(QStringLiteral("Opening Balance"), body, &opening);
    m_openingCard = openingCard;
    auto *switchRow = new QHBoxLayout;
    auto *openingHint =
        new QLabel(QStringLiteral("Enter any previous customer balance here."), openingCard);
    openingHint->setWordWrap(true); // beside the switch on a narrow popup
    switchRow->addWidget(openingHint, 1);
    m_openingOn = new TilloraSwitch(false, openingCard);
    m_openingOn->setObjectName(QStringLiteral("customerFormOpeningOn"));
    // The switch only shows or hides the fields; what was typed stays and is back when it is
    // turned on again.
    connect(m_openingOn, &QAbstractButton::toggled, this, [this] { refreshOpening(); });
    switchRow->addWidget(m_openingOn);
    opening->addLayout(switchRow);
    m_openingFields = new QWidget(openingCard);
    auto *of = new QVBoxLayout(m_openingFields);
    of->setContentsMargins(0, 0, 0, 0);
    auto *amountRow = new QHBoxLayout;
    m_openingAmount = field(QStringLiteral("Amount"), m_openingFields,
                            QStringLiteral("customerFormOpeningAmount"));
    m_openingAmount->setText(QStringLiteral("0.00"));
    // The validator passes while the switch is off, because the hidden "0.00" it starts with would
    // otherwise block every save without an opening balance. With the switch on, zero, negative
    // and unreadable amounts are refused.
    m_openingAmount->setValidator([this](const QString &t) -> std::optional<QString> {
        if (!m_openingOn->isChecked()) return std::nullopt;
        const auto a = typedCustomerAmount(t);
        if (!a || !a->isPositive()) return QStringLiteral("Enter a valid amount");
        return std::nullopt;
    });
    amountRow->addWidget(m_openingAmount, 2);
    m_currency = new QComboBox(m_openingFields);
    m_currency->setObjectName(QStringLiteral("customerFormOpeningCurrency"));
    connect(m_currency, &QComboBox::activated, this, [this] { refreshOpening(); });
    amountRow->addWidget(m_currency, 1);
    of->addLayout(amountRow);
    auto *dateRow = new QHBoxLayout;
    m_dateEdit = new QDateEdit(m_openingDate, m_openingFields);
    m_dateEdit->setObjectName(QStringLiteral("customerFormOpeningDate"));
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateEdit->setCalendarPopup(true);
    // The last allowed day is fixed when the form is built, so an opening balance cannot be dated
    // in the future.
    m_dateEdit->setDateRange(QDate(2020, 1, 1), QDate::currentDate());
    connect(m_dateEdit, &QDateEdit::dateChanged, this, [this](QDate d) { m_openingDate = d; });
    dateRow->addWidget(m_dateEdit, 1);
    m_fxRate = field(QStringLiteral("FX rate -> USD"), m_openingFields,
                     QStringLiteral("customerFormFxRate"));
    m_fxRate->setValidator([this](const QString &t) -> std::optional<QString> {
        // isHidden tells whether the field itself was hidden by refreshOpening. isVisible would
        // also be false when only a parent is hidden, and the check would then be skipped by
        // mistake.
        if (!m_openingOn->isChecked() || m_fxRate->isHidden()) return std::nullopt;
        const auto a = typedCustomerAmount(t);
        if (!a || !a->isPositive()) return QStringLiteral("Enter a valid FX rate");
        return std::nullopt;
    });
    dateRow->addWidget(m_fxRate, 1);
    of->addLayout(dateRow);
    m_openingNote = field(QStringLiteral("Note (optional)"), m_openingFields,
                          QStringLiteral("customerFormOpeningNote"), 2);
    of->addWidget(m_openingNote);
    auto *hint = new QLabel(QStringLiteral("Opening balance creates a separate approved invoice so "
                                           "it appears clearly in invoices and balances."),
                            m_openingFields);
    hint->setWordWrap(true);
    of->addWidget(hint);
    opening->addWidget(m_openingFields);

    // relayout places these three cards, so the members have to be set before it is called.
    // m_openingCard was already set above.
    m_grid = grid;
    m_infoCard = infoCard;
    m_policyCard = policyCard;
    relayout();
    // An opening balance can be entered only for a new customer; an existing record never shows
    // this card.
    openingCard->setVisible(!m_row);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(14, 10, 14, 10);
    actions->setSpacing(10);
    actions->addStretch(1);
    m_close = new TilloraButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("customerFormClose"));
    m_close->setVariant(TilloraButtonVariant::outline);
    m_close->setButtonHeight(40);
    m_close->setOnPressed([this] { Q_EMIT finished(false); });
    m_save = new TilloraButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("customerFormSave"));
    m_save->setIconName(QStringLiteral("save"));
    m_save->setButtonHeight(40);
    m_save->setOnPressed([this] { submit(); });
    actions->addWidget(m_close);
    actions->addWidget(m_save);
    outer->addLayout(actions);
    // A failure's snack bar must not hide the buttons that retry or leave.
    keepTilloraSnackBarsClearOf(m_close);
    keepTilloraSnackBarsClearOf(m_save);
    refreshAreas();
    refreshOpening();
}

// Places the three cards in one or two columns. It runs on each resize but returns early unless
// the 900 px limit has been crossed. m_wide is empty before the first call, so that call always
// places the cards.
void CustomerFormPage::relayout()
{
    // Two columns from 900 px of window width (the window's, not the dialog's).
    const bool wide = (window() ? window()->width() : width()) >= 900;
    if (m_wide && *m_wide == wide) return;
    m_wide = wide;
    for (QWidget *card : {m_infoCard, m_policyCard, m_openingCard})
        m_grid->removeWidget(card);
    // Wide: the info card fills the left column over three rows, with the policy card at row 0 and
    // the opening card at row 1 on the right. Narrow: the cards take rows 0, 1 and 2, each across
    // both columns.
    m_grid->addWidget(m_infoCard, 0, 0, wide ? 3 : 1, wide ? 1 : 2);
    m_grid->addWidget(m_policyCard, wide ? 0 : 1, wide ? 1 : 0, 1, wide ? 1 : 2);
    m_grid->addWidget(m_openingCard, wide ? 1 : 2, wide ? 1 : 0, 1, wide ? 1 : 2);
    for (int row = 0; row < 4; ++row)
        m_grid->setRowStretch(row, 0);
    // The spare height goes to the row below the last card: row 2 beside the info card when wide,
    // row 3 under everything when narrow. The old stretches are cleared first, or the previous
    // layout's row would keep its share.
    m_grid->setRowStretch(wide ? 2 : 3, 1);
}

void CustomerFormPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Copies the record into the widgets and members. It must run after build, and before the
// refreshState call that shows the photo. Several keys are tried for some fields because records
// may name them differently.
void CustomerFormPage::prefill(const QJsonObject &row)
{
    m_name->setText(trimmedText(row, {"full_name", "name", "customer_name"}));
    m_phone->setText(trimmedText(row, {"phone"}));
    m_phoneAlt->setText(trimmedText(row, {"phone_alt", "phoneAlt"}));
    m_email->setText(trimmedText(row, {"email"}));
    m_address->setText(trimmedText(row, {"address"}));
    m_creditLimit->setText(trimmedText(row, {"credit_limit", "creditLimit"}));
    m_payTerm->setText(trimmedText(row, {"pay_term_days", "payTermDays"}));
    m_note->setText(trimmedText(row, {"note"}));
    m_storedPhotoUrl = resolveMediaUrl(trimmedText(
        row, {"avatar_url", "profile_thumbnail_url", "profile_image_url", "profile_image"}));
    const QJsonValue active = row.value(QStringLiteral("is_active"));
    // Only an explicit false turns the switch off; a record without the flag counts as active.
    m_active->setChecked(!(active.isBool() && !active.toBool()));
    m_categoryId = intOrNull(first(row, {"category", "category_id"}));
    const QString country = trimmedText(row, {"country"});
    // An empty country or area in the record leaves the form's own starting value in place.
    if (!country.isEmpty()) m_country = country;
    const QString area = trimmedText(row, {"area"});
    if (!area.isEmpty()) m_area = area;
    // A stored country outside the fixed list is added to the box, since setCurrentText cannot
    // select a text the box does not hold. It has no areas, so refreshAreas then disables the area
    // box.
    if (!countries().contains(m_country)) m_countryBox->addItem(m_country);
    m_countryBox->setCurrentText(m_country);
    refreshAreas();
}

// Refills the area box for m_country and selects m_area in it. Country and area therefore have to
// be set before the call. A country without areas leaves the box empty, disabled and without a
// selection.
void CustomerFormPage::refreshAreas()
{
    const QStringList areas = areasOf(m_country);
    m_areaBox->clear();
    m_areaBox->addItems(areas);
    m_areaBox->setEnabled(!areas.isEmpty() && !m_saving);
    if (!areas.isEmpty())
        m_areaBox->setCurrentText(m_area);
    else
        m_areaBox->setCurrentIndex(-1);
}

// Rebuilds the category box from m_categories and selects the row of m_categoryId. Without a match
// the index stays -1 and the box shows no choice, instead of suggesting the first row.
void CustomerFormPage::refreshCategories()
{
    m_category->clear();
    int selected = -1;
    for (const QJsonObject &row : m_categories) {
        const auto id = intOrNull(row.value(QStringLiteral("id")));
        m_category->addItem(categoryName(row), id ? QVariant(*id) : QVariant());
        // The test of `id` comes first because two empty optionals compare equal: a row without a
        // usable id would otherwise be selected when no category is chosen.
        if (id && id == m_categoryId) selected = m_category->count() - 1;
    }
    m_category->setCurrentIndex(selected);
}

// Shows the opening fields by the switch, and the rate only for a currency other than the base.
// With base USD, choosing KES shows the rate field, and going back to USD hides it, which also
// lifts its validation.
void CustomerFormPage::refreshOpening()
{
    const bool on = m_openingOn->isChecked();
    m_openingFields->setVisible(on);
    // Until the currencies have loaded the box is empty and the base currency stands in. The two
    // then compare equal and no rate is asked for.
    const QString currency =
        m_currency->currentText().isEmpty() ? m_baseCurrency : m_currency->currentText();
    m_fxRate->setVisible(on && currency != m_baseCurrency);
    m_fxRate->setLabel(m_baseCurrency.isEmpty() ? QStringLiteral("FX rate")
                                                : QStringLiteral("FX rate -> ") + m_baseCurrency);
}

// Brings visibility, enabling and labels in line with the members. It changes no form data and may
// be called at any time after build; whoever changes m_saving, m_loading, m_businessId, the photo
// or the saved id calls it afterwards.
void CustomerFormPage::refreshState()
{
    m_loadingPanel->setVisible(m_loading);
    m_form->setVisible(!m_loading);
    m_banner->setVisible(!m_loading && !m_businessId);
    m_closeIcon->setEnabled(!m_saving);
    // Saving needs a business and a readable record, and is blocked while another save runs.
    // submit tests the same conditions again.
    m_save->setEnabled(!m_saving && m_businessId.has_value() && !m_unreadable);
    m_save->setLoading(m_saving);
    m_save->setLabel(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
    m_close->setEnabled(!m_saving);
    m_photoButton->setEnabled(!m_saving);
    const bool hasPhoto = !m_photo.isEmpty() || m_storedPhotoUrl.has_value();
    m_removePhoto->setVisible(hasPhoto);
    m_removePhoto->setEnabled(!m_saving);
    m_photoState->setText(!m_photo.isEmpty() ? QStringLiteral("New photo picked")
                          : m_storedPhotoUrl ? QStringLiteral("Photo on file")
                                             : QStringLiteral("No photo"));
    showPhoto();
    m_category->setEnabled(!m_categoriesLoading);
    m_newCategory->setEnabled(!m_categoriesLoading);
    // Once the opening balance has been posted the card disappears, so it cannot be edited while a
    // retry is still possible.
    m_openingCard->setVisible(!m_row && !m_openingPosted);
    // A new customer that already has a server id is updated by the next save, and the title says
    // so. This happens when the creation worked but a later step failed.
    if (m_savedId && !m_row) m_title->setText(QStringLiteral("Edit Customer"));
}

void CustomerFormPage::showPhoto()
{
    // The picked photo, else the stored one, else a person on a pale disc.
    const QString shown = !m_photo.isEmpty() ? QStringLiteral("picked")
                          : m_storedPhotoUrl ? QStringLiteral("stored:") + *m_storedPhotoUrl
                                             : QStringLiteral("none");
    if (m_photoCircle->property("shows").toString() == shown) return;
    m_photoCircle->setProperty("shows", shown);
    QLayout *layout = m_photoCircle->layout();
    // takeAt only detaches the item from the layout. The widget and the item are both left to the
    // caller, so both are deleted here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QImage picked;
    if (!m_photo.isEmpty()) picked = QImage::fromData(m_photo);
    // Picked bytes that Qt cannot decode leave `picked` null, and the placeholder disc is shown at
    // the end instead.
    if (!picked.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // Drawing is done in device pixels so the picture stays sharp: with a ratio of 2 the
        // pixmap is 148 pixels wide and still takes up 74 logical ones.
        const int side = int(kPhotoSize * dpr);
        const QImage square =
            picked.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPixmap round(side, side);
        round.fill(Qt::transparent);
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        painter.setClipPath(circle);
        // The picture is scaled until it covers the square, and what sticks out is cut equally on
        // both sides. With side 74, an 800 by 400 picture becomes 148 by 74 and is drawn at x =
        // (74 - 148) / 2 = -37.
        painter.drawImage(QPoint((side - square.width()) / 2, (side - square.height()) / 2),
                          square);
        painter.end();
        // The ratio is set only after painting has ended, because the painter's coordinates above
        // are device pixels and would be scaled once more.
        round.setDevicePixelRatio(dpr);
        auto *picture = new QLabel(m_photoCircle);
        picture->setObjectName(QStringLiteral("customerFormPhotoPicture"));
        picture->setPixmap(round);
        layout->addWidget(picture);
        return;
    }
    if (m_photo.isEmpty() && m_storedPhotoUrl) {
        layout->addWidget(new TilloraInitialsAvatar(tilloraInitials(m_name->text()), kPhotoSize,
                                                    *m_storedPhotoUrl, m_photoCircle));
        return;
    }
    auto *disc = new QLabel(m_photoCircle);
    disc->setObjectName(QStringLiteral("customerFormPhotoNone"));
    module_kit::themedSheet(disc, [] {
        return QStringLiteral("QLabel{background:%1;border-radius:%2px;}")
            .arg(module_kit::withAlpha(OperationsThemeColors::operationsMuted(), 0.15)
                     .name(QColor::HexArgb))
            .arg(kPhotoSize / 2);
    });
    auto *discLayout = new QVBoxLayout(disc);
    discLayout->setContentsMargins(0, 0, 0, 0);
    discLayout->addWidget(module_kit::glyph(
                              QStringLiteral("person"),
                              [] { return OperationsThemeColors::operationsMuted(); }, 40, disc),
                          0, Qt::AlignCenter);
    layout->addWidget(disc);
}

// Fills the currency box from the business settings. If the request fails the earlier members are
// kept and the box is filled from them, so the form stays usable.
QCoro::Task<> CustomerFormPage::loadCurrencies()
{
    QPointer<CustomerFormPage> self(this);
    try {
        QCoro::Task<TilloraBusinessCurrencySettings> loading =
            TilloraCurrencies::businessSettings();
        const TilloraBusinessCurrencySettings settings = co_await loading;
        if (!self) co_return;
        // The code is trimmed and upper-cased because it is compared as plain text with the chosen
        // currency in refreshOpening and openingBalanceBody.
        m_baseCurrency = settings.baseCurrency.trimmed().toUpper();
        m_enabledCurrencies = settings.enabledCurrencies;
    } catch (...) {
        if (!self) co_return;
    }
    m_currency->clear();
    if (!m_enabledCurrencies.isEmpty())
        m_currency->addItems(m_enabledCurrencies);
    else if (!m_baseCurrency.isEmpty())
        m_currency->addItem(m_baseCurrency);
    m_currency->setCurrentText(m_baseCurrency);
    // Changing the box from code does not fire `activated`, so the rate field and its label are
    // updated here.
    refreshOpening();
}

// Loads the categories and keeps the current choice if it is still among them; otherwise the
// default takes its place. The category box and its add button are disabled while it runs. A
// failure is only logged and leaves an empty list without a choice.
QCoro::Task<> CustomerFormPage::loadCategories()
{
    QPointer<CustomerFormPage> self(this);
    m_categoriesLoading = true;
    refreshState();
    try {
        QCoro::Task<QJsonValue> loading = CustomersApi::categories();
        const QJsonValue reply = co_await loading;
        if (!self) co_return;
        m_categories = categoryRows(reply);
        bool known = false;
        for (const QJsonObject &row : m_categories)
            if (m_categoryId && intOrNull(row.value(QStringLiteral("id"))) == m_categoryId)
                known = true;
        if (!known) m_categoryId = defaultCategoryId(m_categories);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Fetch customer categories failed:" << e.what();
        if (!self) co_return;
        m_categories.clear();
        m_categoryId.reset();
    }
    // Reached after success and failure alike, so the box never stays disabled while the page
    // lives.
    m_categoriesLoading = false;
    refreshCategories();
    refreshState();
}

// Asks for a name and passes it on to addCategory. A cancelled dialog or a blank name ends
// quietly, while a single character gets a message.
QCoro::Task<> CustomerFormPage::askCategory()
{
    QPointer<CustomerFormPage> self(this);
    auto *dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("customerCategoryNameDialog"));
    dialog->setWindowTitle(QStringLiteral("New Customer Category"));
    dialog->setLabelText(QStringLiteral("Category name"));
    QCoro::Task<std::optional<QString>> asking =
        awaitDialogResult(dialog, [](QInputDialog *d) { return d->textValue(); });
    const std::optional<QString> typed = co_await asking;
    if (!self || !typed) co_return;
    const QString name = typed->trimmed();
    if (name.isEmpty()) co_return;
    if (name.size() < 2) {
        toast(QStringLiteral("Please enter a valid name"));
        co_return;
    }
    QCoro::Task<> adding = addCategory(name);
    co_await adding;
}

// Creates the category on the server, reloads the list and selects the new entry.
QCoro::Task<> CustomerFormPage::addCategory(QString name)
{
    QPointer<CustomerFormPage> self(this);
    try {
        QCoro::Task<QJsonValue> creating = CustomersApi::createCategory(name.trimmed());
        const QJsonValue reply = co_await creating;
        if (!self) co_return;
        QCoro::Task<> reloading = loadCategories();
        co_await reloading;
        if (!self) co_return;
        // The new id is set only after the reload, because refreshCategories can select it only
        // once its row is in m_categories. If the reply has no id, the choice made by
        // loadCategories stands.
        if (const auto id = intOrNull(reply.toObject().value(QStringLiteral("id")))) {
            m_categoryId = id;
            refreshCategories();
        }
    } catch (const HttpFailure &failure) {
        if (!self) co_return;
        const QJsonValue body = failure.body();
        toast(body.isNull() || body.isUndefined()
                  ? QStringLiteral("Create category failed")
                  : QStringLiteral("Create category failed: ") + lenient::textForm(body));
    } catch (const std::exception &e) {
        if (!self) co_return;
        toast(QStringLiteral("Create category failed: ") +
              tilloraErrorMessage(e, QStringLiteral("error")));
    }
}

// Lets the user choose a file, reads it and keeps a compact copy in memory. Nothing is sent until
// Save is pressed. An unreadable file and an empty one give the same message and leave the present
// photo as it was.
QCoro::Task<> CustomerFormPage::pickPhoto()
{
    QPointer<CustomerFormPage> self(this);
    QCoro::Task<std::optional<QString>> picking =
        pickExistingFile(this, QStringLiteral("Choose a photo"),
                         QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    const std::optional<QString> picked = co_await picking;
    if (!self || !picked) co_return;
    const QString path = *picked;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (bytes.isEmpty()) {
        toast(QStringLiteral("Image file could not be read."));
        co_return;
    }
    setPickedPhoto(compactProfileImage(bytes));
}

// A new photo has not been sent yet, even if an earlier one was, and it replaces the stored photo,
// so a pending removal is dropped.
void CustomerFormPage::setPickedPhoto(const QByteArray &bytes)
{
    m_photo = bytes;
    m_photoSent = false;
    m_clearStoredPhoto = false;
    refreshState();
}

// Drops both the picked and the stored photo from the form. The server is asked to clear its photo
// only at the next save, and only if the customer already exists there; for a new one there is
// nothing to clear.
void CustomerFormPage::removePhoto()
{
    m_photo.clear();
    m_storedPhotoUrl.reset();
    m_clearStoredPhoto = m_savedId.has_value();
    m_clearSent = false;
    refreshState();
}

// Builds the body for both creating and updating. When creating, empty optional fields are left
// out; when updating, they are sent as empty text or null. m_savedId decides, not m_row, so a
// retry after a successful creation also sends the full set.
QJsonObject CustomerFormPage::customerBody() const
{
    // A customer on the server gets every field, so a field the user emptied is cleared there.
    const bool full = m_savedId.has_value();
    QJsonObject body;
    body.insert(QStringLiteral("business"),
                m_businessId ? QJsonValue(*m_businessId) : QJsonValue());
    body.insert(QStringLiteral("full_name"), m_name->text().trimmed());
    if (m_categoryId)
        body.insert(QStringLiteral("category"), *m_categoryId);
    else if (full)
        body.insert(QStringLiteral("category"), QJsonValue::Null);
    // An emptied phone number is thus missing from a creation but goes out as "" in an update.
    auto text = [&](const char *key, const QString &value) {
        if (!value.isEmpty() || full) body.insert(QLatin1String(key), value);
    };
    text("phone", m_phone->text().trimmed());
    text("phone_alt", m_phoneAlt->text().trimmed());
    text("email", m_email->text().trimmed().toLower());
    text("country", m_country);
    // An edited record keeps its stored area even when its country has no list here. A new
    // customer whose country has no areas gets none.
    text("area", areasOf(m_country).isEmpty() && !m_row ? QString() : m_area);
    text("address", m_address->text().trimmed());
    // The limit goes out with two decimals, so 1500 becomes 1500.00. An empty field gives no
    // amount and clears the limit in an update.
    if (const auto limit = typedCustomerAmount(m_creditLimit->text()))
        body.insert(QStringLiteral("credit_limit"), limit->fixed(2));
    else if (full)
        body.insert(QStringLiteral("credit_limit"), QJsonValue::Null);
    bool ok = false;
    const qint64 days = m_payTerm->text().trimmed().toLongLong(&ok);
    // Testing `ok` and not the number lets 0 through as a real value, which the field's label
    // gives as cash on delivery. Empty text does not parse.
    if (ok)
        body.insert(QStringLiteral("pay_term_days"), days);
    else if (full)
        body.insert(QStringLiteral("pay_term_days"), QJsonValue::Null);
    text("note", m_note->text().trimmed());
    body.insert(QStringLiteral("is_active"), m_active->isChecked());
    return body;
}

// Builds the body of the opening balance. submit calls it only after checking that the amount is
// readable and positive, so the fallback amount is not used there.
QJsonObject CustomerFormPage::openingBalanceBody() const
{
    QJsonObject body;
    body.insert(QStringLiteral("amount"),
                typedCustomerAmount(m_openingAmount->text()).value_or(Decimal()).fixed(2));
    const QString currency =
        m_currency->currentText().isEmpty() ? m_baseCurrency : m_currency->currentText();
    body.insert(QStringLiteral("currency"), currency);
    body.insert(QStringLiteral("date"), m_openingDate.toString(QStringLiteral("yyyy-MM-dd")));
    const QString note = m_openingNote->text().trimmed();
    if (!note.isEmpty()) body.insert(QStringLiteral("note"), note);
    // For the base currency no rate is sent at all.
    if (currency != m_baseCurrency) {
        // The rate as typed (commas dropped): rounding it would misstate the balance.
        QString rate = m_fxRate->text().trimmed();
        // "1,250.5" is sent as "1250.5".
        rate.remove(QLatin1Char(','));
        body.insert(QStringLiteral("fx_rate_to_usd"), typedCustomerAmount(rate) ? rate : QString());
    }
    return body;
}

// Shows the form's messages in one colour for 4000 ms.
void CustomerFormPage::toast(const QString &text)
{
    showTilloraSnackBar(this, TilloraSnackBar{text, customers_palette::snackBar(), 4, 4000});
}

// Saves in up to three requests: create or update the customer, upload or clear the photo, and
// post the opening balance. Checks that need no server come first and leave without setting
// m_saving. Each request that succeeds is recorded in a member. If creation returns id 41 and the
// upload then fails, the next press updates 41, uploads the photo again and goes on to the opening
// balance, without creating a second customer.
QCoro::Task<> CustomerFormPage::submit()
{
    // This and the assignment of m_saving have no wait between them, so a second press cannot
    // start a parallel save.
    if (m_saving) co_return;
    if (m_unreadable) {
        toast(*m_unreadable);
        co_return;
    }
    if (!m_businessId) {
        toast(QStringLiteral("Business was not found. Please select a business before saving."));
        co_return;
    }
    // Runs the validators set in build; the rules that involve several fields or no text field
    // follow below.
    if (!validateTilloraFields(this)) co_return;
    if (m_phone->text().trimmed().isEmpty() && m_email->text().trimmed().isEmpty()) {
        toast(QStringLiteral("Enter at least a phone number or an email."));
        co_return;
    }
    if (!areasOf(m_country).isEmpty() && m_area.isEmpty()) {
        toast(QStringLiteral("Select a valid area for ") + m_country + QStringLiteral("."));
        co_return;
    }
    // The closing buttons are disabled while saving, but the page can still be destroyed from
    // outside, so the pointer is tested after every request.
    QPointer<CustomerFormPage> self(this);
    m_saving = true;
    refreshState();
    // Taken from m_row, which does not change after a creation. A retry therefore still counts as
    // creating and still posts an opening balance that is due.
    const bool creating = !m_row;
    try {
        const QJsonObject body = customerBody();
        if (!m_savedId) {
            QCoro::Task<QJsonValue> request = CustomersApi::create(body);
            const QJsonValue reply = co_await request;
            if (!self) co_return;
            // Stored at once, before the photo and the balance are tried, because this id is what
            // turns a retry into an update.
            m_savedId = intOrNull(reply.toObject().value(QStringLiteral("id")));
            m_created = true;
        } else {
            QCoro::Task<QJsonValue> request = CustomersApi::update(*m_savedId, body);
            const QJsonValue reply = co_await request;
            if (!self) co_return;
            if (const auto id = intOrNull(reply.toObject().value(QStringLiteral("id"))))
                m_savedId = id;
        }
        refreshState();
        if (m_savedId) {
            // The flags are set only after the request has returned, so a failed upload or removal
            // is tried again. A picked photo goes before a removal; only one of the two is sent.
            if (!m_photo.isEmpty() && !m_photoSent) {
                QCoro::Task<> upload = CustomersApi::uploadPhoto(
                    *m_savedId, m_photo, QStringLiteral("customer_profile.jpg"));
                co_await upload;
                if (!self) co_return;
                m_photoSent = true;
            } else if (m_clearStoredPhoto && !m_clearSent) {
                QCoro::Task<> clearing = CustomersApi::clearPhoto(*m_savedId);
                co_await clearing;
                if (!self) co_return;
                m_clearSent = true;
            }
        }
        // m_openingPosted keeps a retry from posting the balance twice, which would count the
        // amount double.
        if (creating && m_savedId && m_openingOn->isChecked() && !m_openingPosted) {
            const auto amount = typedCustomerAmount(m_openingAmount->text());
            if (amount && amount->isPositive()) {
                QCoro::Task<> posting =
                    CustomersApi::postOpeningBalance(*m_savedId, openingBalanceBody());
                co_await posting;
                if (!self) co_return;
                m_openingPosted = true;
            }
        }
        toast(creating ? QStringLiteral("Customer created successfully")
                       : QStringLiteral("Customer updated successfully"));
        // The busy state ends before the signal is sent, and nothing after the signal uses the
        // page, which its receiver may close.
        m_saving = false;
        refreshState();
        Q_EMIT finished(true);
        co_return;
    } catch (...) {
        if (!self) co_return;
        // The message is built inside the handler, where current_exception still refers to the
        // failure. The form stays open with all its input, and Save becomes available again below.
        toast(saveFailureText(std::current_exception()));
    }
    m_saving = false;
    refreshState();
}

} // namespace mirvanto
