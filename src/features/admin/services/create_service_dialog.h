#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class QLabel;

namespace mirvanto {

struct ServiceItemPayload;
class TilloraButton;
class TilloraLabel;
class TilloraSwitch;
class TilloraTextField;

// The dialog that creates a service item ("Create Service") or edits one ("Edit Service"):
// name, code, category, base price, active flag and picture. Saving writes the item, then the
// picture change (an upload, or the removal), and closes only once everything is on the server,
// with the server's last reply. A failed step keeps everything typed; after a create whose
// picture step failed the dialog goes on editing the new item, so saving again never creates a
// second one, and after a create that got no answer it looks for the item before it
// sends another. While it saves it cannot be closed and its buttons do nothing.
class CreateServiceDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    CreateServiceDialog(QWidget *context, qint64 businessId,
                        std::optional<QJsonObject> initial = std::nullopt);

    bool isEdit() const { return m_initial.has_value(); }
    bool isSaving() const { return m_saving; }
    std::optional<QJsonObject> saved() const { return m_saved; }
    QString errorText() const { return m_error; }
    QString priceCurrency() const { return m_priceCurrency; }
    bool hasPicture() const;

    // What the picker gave (tests call it directly).
    void setPickedImage(QByteArray bytes, QString fileName);
    void removePicture();
    QCoro::Task<> pickImage();
    QCoro::Task<> save();

private:
    QCoro::Task<> loadCurrencySettings();
    // The catalogue's item of this name and code, when the server holds one.
    QCoro::Task<std::optional<QJsonObject>> findItem(ServiceItemPayload payload);
    void setSaving(bool saving);
    void setError(const QString &text);
    void refreshTexts();
    void refreshPicture();
    QString currencySymbol(const QString &code) const;

    qint64 m_businessId = 0;
    std::optional<QJsonObject> m_initial;
    std::optional<QJsonObject> m_saved;
    bool m_saving = false;
    QString m_error;
    // The business's base currency until the item or the settings say otherwise.
    QString m_priceCurrency;
    QString m_baseSymbol;
    QHash<QString, QString> m_symbols;
    QByteArray m_pickedBytes;
    QString m_pickedName;
    QString m_existingUrl;
    bool m_removePicture = false;
    // A create that got no answer: the next save looks for the item before it sends another.
    bool m_createUnconfirmed = false;

    QLabel *m_title = nullptr;
    QLabel *m_errorBox = nullptr;
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_code = nullptr;
    TilloraTextField *m_category = nullptr;
    TilloraTextField *m_price = nullptr;
    QLabel *m_pricePrefix = nullptr;
    QLabel *m_preview = nullptr;
    TilloraLabel *m_caption = nullptr;
    TilloraButton *m_choose = nullptr;
    TilloraButton *m_remove = nullptr;
    TilloraSwitch *m_active = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_submit = nullptr;
};

// Opens the dialog over `context`; the saved item, or none when it was cancelled.
QCoro::Task<std::optional<QJsonObject>>
showCreateServiceDialog(QWidget *context, qint64 businessId,
                        std::optional<QJsonObject> initial = std::nullopt);

} // namespace mirvanto
