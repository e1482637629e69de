#pragma once

#include "shared/data/tillora_currencies.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QDateEdit;
class QFrame;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;
class TilloraSwitch;
class TilloraTextField;

// Creates a customer (no row) or edits one (a directory row): details, category, photo, credit
// policy and, when creating, an opening balance. It ends with finished(true) after a save and
// finished(false) when closed. When a create succeeds and a later step of the save fails (the
// photo, the opening balance) the form keeps the new customer's id, so saving again updates
// that customer and sends only the steps still missing.
class CustomerFormPage : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerFormPage(std::optional<QJsonObject> row, QWidget *parent = nullptr);

    bool isEdit() const { return m_savedId.has_value(); }
    // Why the customer given cannot be edited (its id or figures cannot be read), if so.
    std::optional<QString> unreadable() const { return m_unreadable; }
    std::optional<qint64> savedId() const { return m_savedId; }
    std::optional<qint64> businessId() const { return m_businessId; }
    bool isSaving() const { return m_saving; }
    bool isLoading() const { return m_loading; }
    std::optional<qint64> categoryId() const { return m_categoryId; }
    const QList<QJsonObject> &categories() const { return m_categories; }

    // The picked photo (already compacted), as the photo button gives it.
    void setPickedPhoto(const QByteArray &bytes);
    void removePhoto();
    QCoro::Task<> submit();
    QCoro::Task<> loadCategories();
    QCoro::Task<> addCategory(QString name);
    // The customer body the next save sends.
    QJsonObject customerBody() const;
    QJsonObject openingBalanceBody() const;

    static const QStringList &countries();
    static QStringList areasOf(const QString &country);
    static QList<QJsonObject> categoryRows(const QJsonValue &reply);
    static std::optional<qint64> defaultCategoryId(const QList<QJsonObject> &rows);
    static QString categoryName(const QJsonObject &row);
    // Decoded, at most 512 px on the side chosen from the decoded size, JPEG quality 82; bytes
    // that do not decode are kept as they are.
    static QByteArray compactProfileImage(const QByteArray &bytes);
    static std::optional<QString> resolveMediaUrl(const QString &text);
    // The text of a failed save.
    static QString saveFailureText(std::exception_ptr error);
    // The current business from the preferences store.
    static std::optional<qint64> storedBusinessId();

Q_SIGNALS:
    void finished(bool saved);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void relayout();
    void prefill(const QJsonObject &row);
    void refreshAreas();
    void refreshCategories();
    void refreshOpening();
    void refreshState();
    void showPhoto();
    QCoro::Task<> loadCurrencies();
    QCoro::Task<> pickPhoto();
    QCoro::Task<> askCategory();
    void toast(const QString &text);

    std::optional<QJsonObject> m_row;
    std::optional<QString> m_unreadable; // why the row given cannot be edited
    std::optional<qint64> m_savedId;
    bool m_created = false; // created by this form (the opening balance belongs to it)
    bool m_photoSent = false;
    bool m_clearSent = false;
    bool m_openingPosted = false;
    std::optional<qint64> m_businessId;
    bool m_loading = true;
    bool m_saving = false;
    bool m_categoriesLoading = false;
    std::optional<qint64> m_categoryId;
    QList<QJsonObject> m_categories;
    QString m_country = QStringLiteral("Somaliland");
    QString m_area = QStringLiteral("Hargeisa");
    QByteArray m_photo;
    std::optional<QString> m_storedPhotoUrl;
    bool m_clearStoredPhoto = false;
    QString m_baseCurrency = TilloraCurrencies::cachedBaseCurrency(); // blank while unknown
    QStringList m_enabledCurrencies;
    QDate m_openingDate = QDate::currentDate();

    std::optional<bool> m_wide;
    QGridLayout *m_grid = nullptr;
    QWidget *m_infoCard = nullptr;
    QWidget *m_policyCard = nullptr;
    QLabel *m_title = nullptr;
    QFrame *m_banner = nullptr;
    QLabel *m_titleIcon = nullptr;
    TilloraIconButton *m_closeIcon = nullptr;
    QWidget *m_loadingPanel = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_photoCircle = nullptr;
    QLabel *m_unreadableNotice = nullptr;
    QLabel *m_photoState = nullptr;
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_phone = nullptr;
    TilloraTextField *m_phoneAlt = nullptr;
    TilloraTextField *m_email = nullptr;
    TilloraTextField *m_address = nullptr;
    TilloraTextField *m_note = nullptr;
    TilloraTextField *m_creditLimit = nullptr;
    TilloraTextField *m_payTerm = nullptr;
    TilloraTextField *m_openingAmount = nullptr;
    TilloraTextField *m_fxRate = nullptr;
    TilloraTextField *m_openingNote = nullptr;
    QComboBox *m_category = nullptr;
    QComboBox *m_countryBox = nullptr;
    QComboBox *m_areaBox = nullptr;
    QComboBox *m_currency = nullptr;
    QDateEdit *m_dateEdit = nullptr;
    TilloraSwitch *m_active = nullptr;
    TilloraSwitch *m_openingOn = nullptr;
    QWidget *m_openingCard = nullptr;
    QWidget *m_openingFields = nullptr;
    TilloraButton *m_save = nullptr;
    TilloraButton *m_close = nullptr;
    TilloraButton *m_photoButton = nullptr;
    TilloraIconButton *m_removePhoto = nullptr;
    TilloraIconButton *m_newCategory = nullptr;
};

} // namespace mirvanto
