#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_ui.h"
#include "shared/data/tillora_currencies.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QTableView;

namespace mirvanto {

class ServiceItemsModel;
class TilloraButton;

// The service catalogue ("/services"): the business's service items in a table (all columns
// from 720 px, else "NO", "SERVICE" and "PRICE"), searched on the server with Enter, prices in
// the display currency when automatic exchange applies and a rate is known. With
// "services.manage" a row opens the item dialog, "New Service" creates one, and the row's menu
// or the Delete key deletes one after a confirmation. Refresh (F5) loads again.
class ServicesTabServices : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeaderRowBreakpoint = 680;
    static constexpr int kTableBreakpoint = 720;

    ServicesTabServices(std::optional<qint64> businessId, ServicesAccess access,
                        QWidget *parent = nullptr);
    // The picture preview lives on the window, above everything: it goes with the screen.
    ~ServicesTabServices() override;

    ServiceItemsModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    QString viewCurrency() const { return m_viewCurrency; }
    QString priceCurrency() const { return m_priceCurrency; }
    bool autoExchange() const { return m_autoExchange; }
    // The price text of an item as the table shows it ("$ 1,234.50", "SOS 15,000").
    QString priceText(const QJsonObject &item) const;
    // The rate cache key ("USD:SOS").
    static QString fxKey(const QString &base, const QString &quote);
    // Position of the 220 px preview for a pointer within a screen of `screen` size.
    static QPoint previewPosition(QPoint pointer, QSize screen);

    QCoro::Task<> tryLoad();
    QCoro::Task<> openCreate();
    QCoro::Task<> openEdit(QJsonObject item);
    QCoro::Task<> deleteService(QJsonObject item);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> initialize();
    QCoro::Task<> loadCurrencySettings();
    QCoro::Task<> loadViewFxRate(QString code);
    void applyCurrencyMetadataFromRows(const QList<QJsonObject> &rows);
    void showState();
    void layoutForWidth();
    int currencyDecimals(const QString &code) const;
    QString currencySymbol(const QString &code) const;
    void onGlobalCurrencyChanged();
    void showRowMenu(const QModelIndex &index, const QPoint &globalPos);
    void updatePreview(const QPoint &viewportPos, const QPoint &globalPos);
    void hidePreview();

    std::optional<qint64> m_businessId;
    ServicesAccess m_access;
    LoadSerial m_loads;
    int m_initGeneration = 0;
    bool m_loading = false;
    QString m_error;
    QHash<QString, Decimal> m_fxCache;
    // The business's base currency (the one the device knows until the settings are read): the
    // currency of an item that names none.
    QString m_businessBase;
    QString m_priceCurrency;
    QString m_viewCurrency;
    QStringList m_enabledCodes;
    QList<TilloraCurrencyOption> m_options;
    QHash<QString, QString> m_symbols;
    QString m_baseSymbol;
    bool m_autoExchange = true;

    QLineEdit *m_search = nullptr;
    TilloraButton *m_newButton = nullptr;
    QWidget *m_headerBar = nullptr;
    services_ui::ListPages m_pages;
    QLabel *m_message = nullptr;
    QTableView *m_table = nullptr;
    ServiceItemsModel *m_model = nullptr;
    QPointer<QLabel> m_preview;
    QString m_previewUrl;
};

} // namespace mirvanto
