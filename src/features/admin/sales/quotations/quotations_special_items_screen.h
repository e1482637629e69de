#pragma once

#include "core/utils/load_serial.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <QCoroTask>

class QTabWidget;
class QVBoxLayout;

namespace mirvanto {

class TilloraTextField;

// Quotations and special-order items (items a customer asked for that must be ordered in) under
// one search box: a plain list of quotations with a one-line quotation dialog, and the special
// items with their status menu (NEEDED, ORDERED, RECEIVED, CANCELLED) and a dialog that adds
// one. Each list loads on its own; of overlapping loads of a list only the latest one shows.
class QuotationsSpecialItemsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit QuotationsSpecialItemsScreen(QWidget *parent = nullptr);
    ~QuotationsSpecialItemsScreen() override;

    QCoro::Task<> fetchAll();
    QCoro::Task<> fetchQuotes();
    QCoro::Task<> fetchSpecialItems();
    QCoro::Task<> setItemStatus(QJsonObject row, QString status);
    QCoro::Task<> newQuotation();
    QCoro::Task<> newSpecialItem();

    const QList<QJsonObject> &quotes() const { return m_quotes; }
    const QList<QJsonObject> &items() const { return m_items; }
    bool quotesLoading() const { return m_quotesLoading; }
    bool itemsLoading() const { return m_itemsLoading; }
    TilloraTextField *searchField() const { return m_search; }
    QTabWidget *tabs() const { return m_tabs; }

    // The two lines and the right text of a row as shown.
    static QStringList quoteTexts(const QJsonObject &row, const QString &total);
    static QStringList itemTexts(const QJsonObject &row);

private:
    void redrawQuotes();
    void redrawItems();
    void showError(const QString &text);

    QList<QJsonObject> m_quotes;
    QList<QJsonObject> m_items;
    bool m_quotesLoading = true;
    bool m_itemsLoading = true;
    // Why the last load of each list failed; cleared by the next that succeeds.
    std::optional<QString> m_quotesError;
    std::optional<QString> m_itemsError;
    LoadSerial m_quoteLoads;
    LoadSerial m_itemLoads;
    TilloraTextField *m_search = nullptr;
    QTabWidget *m_tabs = nullptr;
    QVBoxLayout *m_quotesBox = nullptr;
    QVBoxLayout *m_itemsBox = nullptr;
};

} // namespace mirvanto
