#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

class QComboBox;
class QLabel;

namespace mirvanto {

class TilloraButton;
class TilloraIcon;
class TilloraIconButton;
class TilloraTextField;

// Registers a customer without leaving the screen: name, category (one can be added on the
// spot), phone, e-mail, address and an optional photo. Saving creates the customer, then
// uploads the photo; the dialog closes with the customer as the server returned it.
//
// The dialog cannot be left while a save runs. When the customer was created but the photo
// upload failed, the dialog keeps that customer: saving again only retries the photo, and
// leaving the dialog gives the created customer, so a retry never creates a second one.
class AddNewCostumerDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    AddNewCostumerDialog(QWidget *context, qint64 businessId);

    // The created customer once it exists (also after a failed photo upload).
    std::optional<QJsonObject> result() const { return m_created; }

    bool isSaving() const { return m_saving; }
    bool isLoadingCategories() const { return m_loadingCategories; }
    const QList<QJsonObject> &categories() const { return m_categories; }
    std::optional<qint64> selectedCategoryId() const { return m_selectedCategoryId; }
    void setSelectedCategoryId(std::optional<qint64> id);
    QString errorText() const;
    bool hasPhoto() const { return !m_photoBytes.isEmpty(); }
    const QByteArray &photoBytes() const { return m_photoBytes; }

    QCoro::Task<> loadCategories();
    QCoro::Task<> addCategory();
    QCoro::Task<> pickProfileImage();
    // What a picked file gives (the compacted photo); empty bytes: "Image file could not be read."
    void setPickedPhoto(const QByteArray &bytes);
    void removeProfileImage();
    QCoro::Task<> save();

    static std::optional<QString> validateName(const QString &value);
    static std::optional<QString> validateEmail(const QString &value);
    // Decoded, resized so that its longer side is at most 512, and JPEG-encoded at quality 82;
    // bytes that do not decode come back unchanged.
    static QByteArray compactPhoto(const QByteArray &bytes);
    // The rows of a category reply: a list, "results" or "data"; objects only.
    static QList<QJsonObject> categoryRows(const QJsonValue &reply);
    // The first row with "is_default" true or "code" "REGULAR", else the first row.
    static std::optional<qint64> defaultCategoryId(const QList<QJsonObject> &rows);

    void reject() override;

private:
    QCoro::Task<QJsonObject> createCustomer(QJsonObject body);
    QCoro::Task<QJsonObject> uploadProfileImage(qint64 customerId, QJsonObject customer);
    void setError(const std::optional<QString> &text);
    void setSaving(bool saving);
    void refreshCategories();
    void refreshPhoto();

    qint64 m_businessId = 0;
    QByteArray m_photoBytes;
    QString m_photoFileName;
    std::optional<qint64> m_selectedCategoryId;
    QList<QJsonObject> m_categories;
    bool m_saving = false;
    bool m_loadingCategories = false;
    std::optional<QString> m_error;
    // The customer the server created; a later save only retries the photo.
    std::optional<QJsonObject> m_created;

    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_phone = nullptr;
    TilloraTextField *m_email = nullptr;
    TilloraTextField *m_address = nullptr;
    QComboBox *m_category = nullptr;
    QLabel *m_categorySpinner = nullptr;
    TilloraButton *m_newCategory = nullptr;
    QLabel *m_photoPreview = nullptr;
    TilloraIcon *m_photoPlaceholder = nullptr;
    TilloraButton *m_photoButton = nullptr;
    TilloraIconButton *m_removePhoto = nullptr;
    QLabel *m_errorLabel = nullptr;
    TilloraIconButton *m_close = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_save = nullptr;
};

// Shows the add-customer dialog over `context`; the created customer, or none when the user
// left without one.
QCoro::Task<std::optional<QJsonObject>> showAddNewCostumerDialog(QWidget *context,
                                                                 qint64 businessId);

} // namespace mirvanto
