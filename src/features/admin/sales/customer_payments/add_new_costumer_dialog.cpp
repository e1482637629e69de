/*
 * A dialog that creates a customer on the server, with an optional category and photo, and hands
 * the customer back as JSON. The constructor builds the form and schedules loadCategories().
 * save() then checks the fields, posts the customer through createCustomer(), keeps the answer in
 * m_created and uploads the photo last. Once m_created is set, a further save() skips the creation
 * and leaving the dialog counts as accepting it. The requests are coroutines during which the
 * dialog may be destroyed, so those that use it after a wait test a QPointer first.
 */
#include "features/admin/sales/customer_payments/add_new_costumer_dialog.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/customer_payments/costumer_payment_rows.h"
#include "features/admin/sales/customer_payments/costumer_payments_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QBuffer>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

using costumer_payments_ui::css;
using costumer_payments_ui::label;

// Picked photos are uploaded under this name; the name of the chosen file is not sent.
const QString kPhotoFileName = QStringLiteral("customer_profile.jpg");

std::optional<qint64> intOf(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The round trip through qint64 drops any fraction, so equality proves the number whole.
        if (d == double(qint64(d))) return qint64(d);
        return std::nullopt;
    }
    const QString text = lenient::textForm(v).trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Only a missing resource sends a create on to the next address: after any other failure the
// first request may have been applied.
bool triesNextAddress(const HttpFailure &failure)
{
    return failure.status() == 404 || failure.status() == 405;
}

// Takes an exception_ptr so that a catch-all handler can word whatever was thrown.
QString failureText(std::exception_ptr error)
{
    return costumer_payment_rows::errText(error);
}

// Returns the message to show, or none when the name will do. Spaces around it don't count, so " A
// " is a single character and is refused.
std::optional<QString> validateCategoryName(const QString &value)
{
    const QString t = value.trimmed();
    if (t.isEmpty()) return QStringLiteral("Category name is required");
    if (t.size() == 1) return QStringLiteral("Please enter a valid name");
    return std::nullopt;
}

// "New Customer Category": one name field; the trimmed name, or none.
QCoro::Task<std::optional<QString>> askCategoryName(QWidget *context)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    TilloraTextField::Options fo;
    fo.label = QStringLiteral("Category name");
    fo.validator = validateCategoryName;
    auto *field = new TilloraTextField(fo, content);
    field->setObjectName(QStringLiteral("categoryNameField"));
    column->addWidget(field);

    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("New Customer Category");
    o.icon = QStringLiteral("category");
    o.content = content;
    // The dialog takes its buttons through its options, so they exist before it does. They start
    // with empty actions and get the real ones once there is a dialog to close.
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [] {}, TilloraButtonVariant::outline);
    cancel->setObjectName(QStringLiteral("categoryNameCancel"));
    auto *save = new TilloraButton(
        QStringLiteral("Save"), [] {}, TilloraButtonVariant::primary, QStringLiteral("save"));
    save->setObjectName(QStringLiteral("categoryNameSave"));
    o.actions = {cancel, save};
    auto *dialog = new TilloraTitledDialog(context, o);
    dialog->setObjectName(QStringLiteral("customerCategoryNameDialog"));
    QPointer<QDialog> guard(dialog);
    cancel->setOnPressed([guard] {
        if (guard) guard->reject();
    });
    // Shared by the Save button and the field's submit signal. A name that fails the validator
    // keeps the dialog open, so an accepted dialog holds a valid one.
    const auto submit = [guard, field] {
        if (guard && field->validate()) guard->accept();
    };
    save->setOnPressed(submit);
    QObject::connect(field, &TilloraTextField::submitted, dialog, submit);
    // Runs from the event loop, after this function has gone on to the wait below. With the field
    // as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });

    const auto read = [field](TilloraTitledDialog *) { return field->text().trimmed(); };
    auto showing = awaitDialogResult(dialog, read);
    const auto name = co_await showing;
    co_return name;
}

} // namespace

AddNewCostumerDialog::AddNewCostumerDialog(QWidget *context, qint64 businessId)
    : TilloraDialogShell(context)
    , m_businessId(businessId)
{
    setObjectName(QStringLiteral("addNewCostumerDialog"));
    // Caps the card at 640 by 580 and keeps it 48 smaller than the size passed in: 600 by 900
    // gives 552 by 580.
    setMaximumCardSize([](const QSize &w) {
        return QSize(qMin(640, w.width() - 48), qMin(580, w.height() - 48));
    });
    setFillWidth(true);
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar.
    auto *title = new QWidget(card());
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(18, 12, 10, 8);
    auto *icon = new TilloraIconButton(QStringLiteral("person_add"), QString(), title);
    // Disabled because it has no action; it serves as the title's picture.
    icon->setEnabled(false);
    titleRow->addWidget(icon);
    titleRow->addWidget(label(QStringLiteral("Add New Customer"), 16, 700, {}, title), 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, title);
    close->setObjectName(QStringLiteral("addCustomerClose"));
    m_close = close;
    titleRow->addWidget(close);
    outer->addWidget(title);

    // The form.
    auto *scroll = new QScrollArea(card());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("addCustomerForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(18, 4, 18, 8);
    column->setSpacing(12);

    auto *photoRow = new QHBoxLayout;
    photoRow->setSpacing(10);
    m_photoPreview = new QLabel(form);
    m_photoPreview->setObjectName(QStringLiteral("addCustomerPhotoPreview"));
    m_photoPreview->setFixedSize(56, 56);
    m_photoPreview->setAlignment(Qt::AlignCenter);
    // A layout inside the label puts the placeholder icon on top of the pixmap that refreshPhoto()
    // paints, so the two can be switched separately.
    auto *placeholderBox = new QVBoxLayout(m_photoPreview);
    placeholderBox->setContentsMargins(0, 0, 0, 0);
    m_photoPlaceholder = new TilloraIcon(QStringLiteral("person"), 28, true, m_photoPreview);
    placeholderBox->addWidget(m_photoPlaceholder, 0, Qt::AlignCenter);
    photoRow->addWidget(m_photoPreview);
    m_photoButton = new TilloraButton(
        QStringLiteral("Photo"), [this] { pickProfileImage(); }, TilloraButtonVariant::outline,
        QStringLiteral("photo_camera"), form);
    m_photoButton->setObjectName(QStringLiteral("addCustomerPhoto"));
    photoRow->addWidget(m_photoButton);
    m_removePhoto = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Remove photo"), [this] { removeProfileImage(); },
        form);
    m_removePhoto->setObjectName(QStringLiteral("addCustomerRemovePhoto"));
    photoRow->addWidget(m_removePhoto);
    photoRow->addStretch(1);
    column->addLayout(photoRow);

    TilloraTextField::Options nameOptions;
    nameOptions.label = QStringLiteral("Full name *");
    nameOptions.validator = validateName;
    m_name = new TilloraTextField(nameOptions, form);
    m_name->setObjectName(QStringLiteral("addCustomerName"));
    column->addWidget(m_name);

    auto *categoryRow = new QHBoxLayout;
    categoryRow->setSpacing(8);
    m_categorySpinner = label(QStringLiteral("…"), 13, 600, {}, form);
    m_categorySpinner->setFixedWidth(16);
    categoryRow->addWidget(m_categorySpinner);
    m_category = new QComboBox(form);
    m_category->setObjectName(QStringLiteral("addCustomerCategory"));
    m_category->setPlaceholderText(QStringLiteral("Category"));
    styleTilloraInput(m_category);
    // activated() is emitted for the user's choice and not for changes made by code, so refilling
    // the box leaves the chosen id alone. The id is read from the item's data, where
    // refreshCategories() put it.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        m_selectedCategoryId = intOf(QJsonValue::fromVariant(m_category->itemData(index)));
    });
    categoryRow->addWidget(m_category, 1);
    m_newCategory = new TilloraButton(
        QStringLiteral("New Category"), [this] { addCategory(); }, TilloraButtonVariant::outline,
        QStringLiteral("add"), form);
    m_newCategory->setObjectName(QStringLiteral("addCustomerNewCategory"));
    categoryRow->addWidget(m_newCategory);
    column->addLayout(categoryRow);

    auto *contactRow = new QHBoxLayout;
    contactRow->setSpacing(12);
    TilloraTextField::Options phoneOptions;
    phoneOptions.label = QStringLiteral("Phone");
    m_phone = new TilloraTextField(phoneOptions, form);
    m_phone->setObjectName(QStringLiteral("addCustomerPhone"));
    contactRow->addWidget(m_phone, 1);
    TilloraTextField::Options emailOptions;
    emailOptions.label = QStringLiteral("Email");
    emailOptions.validator = validateEmail;
    m_email = new TilloraTextField(emailOptions, form);
    m_email->setObjectName(QStringLiteral("addCustomerEmail"));
    contactRow->addWidget(m_email, 1);
    column->addLayout(contactRow);
    // Submitting the name moves on to the phone field instead of saving.
    connect(m_name, &TilloraTextField::submitted, this, [this] { m_phone->setFocus(); });

    TilloraTextField::Options addressOptions;
    addressOptions.label = QStringLiteral("Address");
    addressOptions.minLines = 2;
    addressOptions.maxLines = 3;
    m_address = new TilloraTextField(addressOptions, form);
    m_address->setObjectName(QStringLiteral("addCustomerAddress"));
    column->addWidget(m_address);

    m_errorLabel = label(QString(), 12, 500, costumer_payments_ui::balanceRed, form);
    m_errorLabel->setObjectName(QStringLiteral("addCustomerError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    // The form has no parent up to here; the scroll area takes ownership of it.
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    // Buttons.
    auto *bar = new QWidget(card());
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(18, 8, 18, 14);
    m_cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline,
        QStringLiteral("close"), bar);
    m_cancel->setObjectName(QStringLiteral("addCustomerCancel"));
    barRow->addWidget(m_cancel);
    barRow->addStretch(1);
    m_save = new TilloraButton(
        QStringLiteral("Save Customer"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("save"), bar);
    m_save->setObjectName(QStringLiteral("addCustomerSave"));
    barRow->addWidget(m_save);
    outer->addWidget(bar);

    m_loadingCategories = true; // the dialog opens with its categories loading
    // The refresh calls use the preview, the combo box and their buttons, so they have to follow
    // the creation of those widgets.
    refreshPhoto();
    // The empty photo's circle is painted in the theme's table header colour.
    followTheme(m_photoPreview, [this] { refreshPhoto(); });
    refreshCategories();
    QPointer self(this);
    // The request starts from the event loop, when construction is complete. Until then the flag
    // set above shows the spinner and locks the category controls.
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadCategories();
    });
}

// Gives the message to show, or none. The name is judged without surrounding spaces and needs two
// characters or more.
std::optional<QString> AddNewCostumerDialog::validateName(const QString &value)
{
    const QString t = value.trimmed();
    if (t.isEmpty()) return QStringLiteral("Full name is required");
    if (t.size() == 1) return QStringLiteral("Please enter a valid name");
    return std::nullopt;
}

// The address is optional, so a blank one passes. Otherwise an '@' must be present and neither
// first nor last: "a@b" passes, "@b" and "a@" don't. Nothing more is checked.
std::optional<QString> AddNewCostumerDialog::validateEmail(const QString &value)
{
    const QString t = value.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (!t.contains(QLatin1Char('@')) || t.startsWith(QLatin1Char('@')) ||
        t.endsWith(QLatin1Char('@')))
        return QStringLiteral("Invalid email");
    return std::nullopt;
}

// Shrinks a picture to at most 512 on its longer side and encodes it as JPEG. 2000 by 1500 becomes
// 512 by 384, and 1500 by 2000 becomes 384 by 512; smaller pictures keep their size. Bytes that
// can't be decoded or encoded come back unchanged.
QByteArray AddNewCostumerDialog::compactPhoto(const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) return bytes;
    if (image.width() > 512 || image.height() > 512) {
        image = image.height() > image.width() ? image.scaledToHeight(512, Qt::SmoothTransformation)
                                               : image.scaledToWidth(512, Qt::SmoothTransformation);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // JPEG stores no alpha channel, hence the conversion to an opaque format before saving.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 82)) return bytes;
    return out;
}

// Accepts a bare array, or an object with the rows under "results" or "data". A "results" that is
// present and not null wins, even if it is no array and so gives no rows. Entries that are not
// objects are dropped, so callers can read fields without checking.
QList<QJsonObject> AddNewCostumerDialog::categoryRows(const QJsonValue &reply)
{
    QJsonArray rows;
    if (reply.isArray()) {
        rows = reply.toArray();
    } else if (reply.isObject()) {
        const QJsonObject map = reply.toObject();
        const QJsonValue results = map.value(QStringLiteral("results"));
        const QJsonValue data = map.value(QStringLiteral("data"));
        if (!results.isUndefined() && !results.isNull())
            rows = results.toArray();
        else
            rows = data.toArray();
    }
    QList<QJsonObject> out;
    for (const QJsonValue &row : std::as_const(rows))
        if (row.isObject()) out.append(row.toObject());
    return out;
}

// The first row that is marked default or has the code REGULAR wins, so the order of the reply
// matters. With ids 4 (unmarked) and 7 (REGULAR) the result is 7; with no match it is the first
// row's id, 4. A winning row without a usable id gives none, and no further row is tried. An
// "is_default" that is not a boolean doesn't count.
std::optional<qint64> AddNewCostumerDialog::defaultCategoryId(const QList<QJsonObject> &rows)
{
    for (const QJsonObject &row : rows) {
        const QJsonValue isDefault = row.value(QStringLiteral("is_default"));
        if ((isDefault.isBool() && isDefault.toBool()) ||
            row.value(QStringLiteral("code")).toString() == QStringLiteral("REGULAR"))
            return intOf(row.value(QStringLiteral("id")));
    }
    if (rows.isEmpty()) return std::nullopt;
    return intOf(rows.first().value(QStringLiteral("id")));
}

// The combo box is rebuilt so that it shows the new id; an id that is not among the loaded rows
// leaves it without a current entry.
void AddNewCostumerDialog::setSelectedCategoryId(std::optional<qint64> id)
{
    m_selectedCategoryId = id;
    refreshCategories();
}

QString AddNewCostumerDialog::errorText() const
{
    return m_error ? QStringLiteral("Error: ") + *m_error : QString();
}

// Fetches the active categories by name and refills the combo box. It runs when the dialog opens
// and again after a category was added. A failure goes to the debug log and not to the error line,
// and it leaves an empty list with nothing selected; save() can still create a customer without a
// category.
QCoro::Task<> AddNewCostumerDialog::loadCategories()
{
    QPointer self(this);
    m_loadingCategories = true;
    refreshCategories();
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
        const HttpClient client = ApiClient::scoped(QStringLiteral("customer-categories/"));
        const HttpResponse reply = co_await client.get(QString(), query);
        const QList<QJsonObject> rows = categoryRows(reply.json());
        if (!self) co_return;
        // An earlier choice is kept if the new rows still contain it: with 7 selected, ids 3 and 7
        // keep 7, while 3 and 9 bring in the default. The test for a set selection is needed
        // because a row without an id would otherwise equal an empty one.
        bool survives = false;
        for (const QJsonObject &row : rows)
            if (m_selectedCategoryId && intOf(row.value("id")) == m_selectedCategoryId)
                survives = true;
        m_categories = rows;
        if (!survives) m_selectedCategoryId = defaultCategoryId(rows);
    } catch (...) {
        qDebug().noquote() << "Fetch customer categories failed:"
                           << failureText(std::current_exception());
        if (!self) co_return;
        m_categories.clear();
        m_selectedCategoryId.reset();
    }
    // Reached after success and failure alike, so the controls are unlocked in both cases.
    m_loadingCategories = false;
    refreshCategories();
}

// Asks for a name, posts it, reloads the list and selects the new category. A cancelled question
// ends it without a message, and a failed post is shown in the error line.
QCoro::Task<> AddNewCostumerDialog::addCategory()
{
    QPointer self(this);
    auto asking = askCategoryName(this);
    const std::optional<QString> name = co_await asking;
    if (!self || !name || name->trimmed().isEmpty()) co_return;
    QJsonObject reply;
    try {
        const HttpClient client = ApiClient::scoped(QStringLiteral("customer-categories/"));
        const QJsonObject body{{QStringLiteral("name"), name->trimmed()}};
        auto posting = client.post(QString(), body);
        const HttpResponse response = co_await posting;
        const QJsonValue answer = response.json();
        if (answer.isObject()) reply = answer.toObject();
    } catch (...) {
        if (self) setError(failureText(std::current_exception()));
        co_return;
    }
    if (!self) co_return;
    // The reload comes before the selection, so the new row is in the list when
    // setSelectedCategoryId() looks for it. If the reply carried no usable id, the selection made
    // by the reload stands.
    co_await loadCategories();
    if (!self) co_return;
    if (const auto id = intOf(reply.value(QStringLiteral("id")))) setSelectedCategoryId(*id);
}

QCoro::Task<> AddNewCostumerDialog::pickProfileImage()
{
    QPointer self(this);
    QCoro::Task<std::optional<QString>> picking =
        pickExistingFile(this, QStringLiteral("Choose photo"),
                         QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"));
    const std::optional<QString> path = co_await picking;
    if (!self || !path) co_return;
    QFile file(*path);
    // Stays empty when the file can't be opened, which setPickedPhoto() turns into the error
    // message.
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    setPickedPhoto(bytes);
}

// Empty input reports an error and keeps the photo picked before. Anything else replaces that
// photo and clears the error line.
void AddNewCostumerDialog::setPickedPhoto(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        setError(QStringLiteral("Image file could not be read."));
        return;
    }
    m_photoBytes = compactPhoto(bytes);
    m_photoFileName = kPhotoFileName;
    setError(std::nullopt);
    refreshPhoto();
}

// Empty bytes mean "no photo" to save() and refreshPhoto(). After a failed upload, removing the
// photo lets the next save() finish with the customer already created.
void AddNewCostumerDialog::removeProfileImage()
{
    m_photoBytes.clear();
    m_photoFileName.clear();
    refreshPhoto();
}

// Tries four addresses in turn: customers/, customers/customers/, customers/mini/ and
// customers/customers/mini/. The first answer that is an object ends the search. The body is taken
// by value, so it lives in the coroutine across the waits.
QCoro::Task<QJsonObject> AddNewCostumerDialog::createCustomer(QJsonObject body)
{
    const QStringList prefixes = {QStringLiteral("customers/"),
                                  QStringLiteral("customers/customers/")};
    std::optional<HttpFailure> last;
    for (const QString &path : QStringList{QString(), QStringLiteral("mini/")}) {
        for (const QString &prefix : prefixes) {
            try {
                const HttpClient client = ApiClient::scoped(prefix);
                const HttpResponse reply = co_await client.post(path, body);
                const QJsonValue value = reply.json();
                // This failure is thrown inside the try block, but its kind is not BadResponse, so
                // the handler below passes it on. The server has accepted the post by then, and
                // trying another address could create the customer twice.
                if (!value.isObject())
                    throw HttpFailure(HttpFailure::Kind::BadData,
                                      QStringLiteral("The server did not answer with the "
                                                     "created customer."),
                                      reply.status(), reply.bytes());
                co_return value.toObject();
            } catch (const HttpFailure &failure) {
                if (failure.kind() != HttpFailure::Kind::BadResponse || !triesNextAddress(failure))
                    throw;
                last = failure;
            }
        }
    }
    // Each round returns, throws or sets `last`, so it holds a value once the loops run out.
    throw *last;
}

// Sends the photo as a PATCH to the customer's own address, such as customers/42/. The result is
// the server's updated customer, or the one passed in when the reply is not an object. Members are
// read before the wait and not after it.
QCoro::Task<QJsonObject> AddNewCostumerDialog::uploadProfileImage(qint64 customerId,
                                                                  QJsonObject customer)
{
    HttpMultipart form;
    form.addFile(QStringLiteral("profile_image"),
                 m_photoFileName.isEmpty() ? kPhotoFileName : m_photoFileName, m_photoBytes,
                 QStringLiteral("image/jpeg"));
    HttpOptions options;
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    const HttpClient client = ApiClient::scoped(QStringLiteral("customers/"));
    const QString path =
        QString::fromLatin1(QUrl::toPercentEncoding(QString::number(customerId))) + '/';
    const HttpResponse reply =
        co_await client.sendMultipart(path, form, options, QByteArrayLiteral("PATCH"));
    const QJsonValue value = reply.json();
    if (value.isObject()) co_return value.toObject();
    co_return customer;
}

QCoro::Task<> AddNewCostumerDialog::save()
{
    // Stops a second call while a request is running, which could otherwise create another
    // customer.
    if (m_saving) co_return;
    // Both fields are validated before either result is tested, so each can show its own message.
    // Joined in one condition, a bad name would leave the email unchecked.
    const bool nameOk = m_name->validate();
    const bool emailOk = m_email->validate();
    if (!nameOk || !emailOk) co_return;
    QPointer self(this);
    // From here reject() does nothing, so each later way out has to clear the flag again unless
    // the dialog is gone.
    setSaving(true);
    setError(std::nullopt);
    try {
        QJsonObject customer;
        // Set by an earlier attempt whose photo upload failed: the customer exists already, so
        // this attempt goes straight to the photo.
        if (m_created) {
            customer = *m_created;
        } else {
            QJsonObject body{{QStringLiteral("full_name"), m_name->text().trimmed()},
                             {QStringLiteral("business"), m_businessId}};
            if (m_selectedCategoryId)
                body.insert(QStringLiteral("category"), *m_selectedCategoryId);
            // Blank fields are left out of the request instead of being sent as empty text.
            const auto optional = [&body](const char *key, const QString &text) {
                if (!text.trimmed().isEmpty()) body.insert(QLatin1String(key), text.trimmed());
            };
            optional("phone", m_phone->text());
            optional("email", m_email->text());
            optional("address", m_address->text());
            auto creating = createCustomer(body);
            customer = co_await creating;
            if (!self) co_return;
            // Stored before the upload starts, so a failed upload can neither lose the customer
            // nor lead to a second creation.
            m_created = customer;
        }
        const auto id = intOf(customer.value(QStringLiteral("id")));
        // Without a usable id there is no address to send the photo to, and the dialog closes with
        // the customer as created.
        if (id && !m_photoBytes.isEmpty()) {
            // The upload has its own handler because the customer exists by now. The dialog stays
            // open with the photo still held, and the save button becomes the retry.
            try {
                auto uploading = uploadProfileImage(*id, customer);
                customer = co_await uploading;
            } catch (...) {
                if (!self) co_return;
                setError(QStringLiteral("The customer was saved, but the photo upload failed: ") +
                         failureText(std::current_exception()) +
                         QStringLiteral(" Save again to retry the photo, or close to keep the "
                                        "customer without it."));
                m_save->setLabel(QStringLiteral("Retry Photo"));
                setSaving(false);
                co_return;
            }
            if (!self) co_return;
            // The reply to the upload replaces the stored customer, so the caller receives the
            // state after the photo was added.
            m_created = customer;
        }
        setSaving(false);
        accept();
    } catch (...) {
        if (!self) co_return;
        setError(failureText(std::current_exception()));
        setSaving(false);
    }
}

// The Cancel and Close buttons come here, and so does Escape through QDialog.
void AddNewCostumerDialog::reject()
{
    // Not while a save runs: its customer would be created with nobody to hand it to.
    if (m_saving) return;
    // A customer that exists on the server is handed back however the dialog is left.
    if (m_created) {
        accept();
        return;
    }
    QDialog::reject();
}

// Passing none clears the message and hides the line, so it takes no room in the form.
void AddNewCostumerDialog::setError(const std::optional<QString> &text)
{
    m_error = text;
    m_errorLabel->setText(errorText());
    m_errorLabel->setVisible(bool(m_error));
}

void AddNewCostumerDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_close->setEnabled(!saving);
    m_save->setLoading(saving);
    m_save->setEnabled(!saving);
    m_photoButton->setEnabled(!saving);
    m_removePhoto->setEnabled(!saving);
    // Runs after m_saving is set, because the combo box and the New Category button take their
    // enabled state from it.
    refreshCategories();
}

// Rebuilds the combo box from m_categories, m_selectedCategoryId and the two busy flags, so it has
// to be called after a change to any of them.
void AddNewCostumerDialog::refreshCategories()
{
    // Clearing and refilling moves the current index several times; the blocker keeps listeners
    // from seeing these steps.
    const QSignalBlocker block(m_category);
    m_category->clear();
    // With ids 3, 7 and 9 and 7 selected, this ends as 1. Without a match it stays -1, and the box
    // shows its placeholder text.
    int current = -1;
    for (const QJsonObject &row : std::as_const(m_categories)) {
        QString name =
            lenient::textForm(lenient::firstPresent(row, {"name", "category_name"})).trimmed();
        if (name.isEmpty()) name = QStringLiteral("Category");
        const auto id = intOf(row.value(QStringLiteral("id")));
        // A row without a usable id is still listed, but it carries no data and is never matched
        // as the selection.
        m_category->addItem(name, id ? QVariant(*id) : QVariant());
        if (id && id == m_selectedCategoryId) current = m_category->count() - 1;
    }
    m_category->setCurrentIndex(current);
    m_categorySpinner->setVisible(m_loadingCategories);
    m_category->setEnabled(!m_loadingCategories && !m_saving);
    m_newCategory->setEnabled(!m_loadingCategories && !m_saving);
}

void AddNewCostumerDialog::refreshPhoto()
{
    const int size = 56;
    QPixmap canvas(size, size);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, size, size);
    const QImage photo = QImage::fromData(m_photoBytes);
    if (!photo.isNull()) {
        p.setClipPath(circle);
        // Scaled to cover the circle and centred, so the longer side is cropped: 512 by 256
        // becomes 112 by 56, drawn from x = -28.
        const QImage filled =
            photo.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((size - filled.width()) / 2, (size - filled.height()) / 2), filled);
    } else {
        p.fillPath(circle, OperationsThemeColors::operationsTableHeader());
    }
    // The painter has to let go of the pixmap before the label takes it.
    p.end();
    m_photoPreview->setPixmap(canvas);
    m_photoPlaceholder->setVisible(photo.isNull());
    // Goes by the bytes and not by the decoded image, so a photo that can't be displayed can still
    // be removed.
    m_removePhoto->setVisible(!m_photoBytes.isEmpty());
}

// Opens the dialog and waits for it to close. The answer is nested: the outer level is empty when
// the dialog gave no result, the inner one when it held no customer. Both reach the caller as
// none.
QCoro::Task<std::optional<QJsonObject>> showAddNewCostumerDialog(QWidget *context,
                                                                 qint64 businessId)
{
    auto *dialog = new AddNewCostumerDialog(context, businessId);
    const auto read = [](AddNewCostumerDialog *d) { return d->result(); };
    auto showing = awaitDialogResult(dialog, read);
    const auto result = co_await showing;
    if (!result || !*result) co_return std::nullopt;
    co_return **result;
}

} // namespace mirvanto
